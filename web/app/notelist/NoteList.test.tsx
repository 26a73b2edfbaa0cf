// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { serializeNote, StatusIcon } from '../../model';
import { ControllerContext } from '../context';
import { createController, type Controller } from '../controller';
import { FakeBridge } from '../fakeBridge';
import { NoteList } from './NoteList';

// Every drawn card draws one status icon per render: counting those counts card renders.
vi.mock('../../model', async (original) => {
  const real = await original<typeof import('../../model')>();
  return { ...real, StatusIcon: vi.fn(real.StatusIcon) };
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement;

beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  host.remove();
});

function library(count: number): Record<string, string> {
  const files: Record<string, string> = {};
  for (let i = 0; i < count; i++) {
    const stamp = `2025-01-01T00:${String(Math.floor(i / 60) % 60).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`;
    files[`work/n${String(i).padStart(4, '0')}.md`] = serializeNote({
      title: `Note ${i}`, status: 'active', tags: ['t'], pinned: false, created: stamp, updated: stamp, body: `Body of note ${i}`,
    });
  }
  return files;
}

async function mount(count: number): Promise<Controller> {
  const controller = createController({
    bridge: new FakeBridge(library(count)),
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    pageEvents: { attach: () => () => {} },
  });
  await controller.getState().reload();
  const newest = controller.getState().notes[count - 1];
  controller.setState({ currentRel: newest.rel, current: newest });
  root = createRoot(host);
  act(() => root!.render(<ControllerContext.Provider value={controller}><NoteList /></ControllerContext.Provider>));
  return controller;
}

const renders = () => vi.mocked(StatusIcon).mock.calls.length;

it('draws a window of a long list, and an edit of the open note redraws only its card', async () => {
  const controller = await mount(3000);
  const drawn = host.querySelectorAll('.note-card').length;
  expect(drawn).toBeGreaterThan(5);
  expect(drawn).toBeLessThan(40);
  expect(host.querySelector('.list-count')?.textContent).toBe('3000');

  vi.mocked(StatusIcon).mockClear();
  act(() => controller.getState().editCurrent({ title: 'Renamed' }));
  expect(renders()).toBe(1);
  expect(host.querySelector('.note-card.on .card-title')?.textContent).toBe('Renamed');

  // A re-read of the library that changed nothing redraws no card.
  vi.mocked(StatusIcon).mockClear();
  await act(() => controller.getState().flushSave());
  await act(() => controller.getState().reload());
  expect(renders()).toBe(0);
}, 20_000);

it('moves the edited note to the top, with its card still the open one', async () => {
  const controller = await mount(50);
  const oldest = controller.getState().notes[0];
  act(() => controller.setState({ currentRel: oldest.rel, current: oldest }));
  act(() => controller.getState().editCurrent({ body: 'now newest' }));
  const first = host.querySelector('.card-row[data-index="0"] .note-card');
  expect(first?.getAttribute('data-rel')).toBe(oldest.rel);
  expect(first?.classList.contains('on')).toBe(true);
});

it('says the notes are loading until the library arrives, not that there are none', async () => {
  const controller = createController({
    bridge: new FakeBridge(library(2)),
    getSettings: () => ({ confirmDelete: true, devLogOnStart: false }),
    pageEvents: { attach: () => () => {} },
  });
  root = createRoot(host);
  act(() => root!.render(<ControllerContext.Provider value={controller}><NoteList /></ControllerContext.Provider>));
  expect(host.querySelector('.list-count')?.textContent).toBe('…');
  expect(host.querySelector('[role="status"]')?.textContent).toBe('Loading notes…');
  expect(host.textContent).not.toContain('No notes here yet.');

  await act(() => controller.getState().reload());
  expect(host.querySelector('.list-count')?.textContent).toBe('2');
  expect(host.querySelector('.list-loading')).toBeNull();
});

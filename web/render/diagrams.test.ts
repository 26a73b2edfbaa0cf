// @vitest-environment jsdom
import { beforeEach, describe, expect, test, vi } from 'vitest';

const library = vi.hoisted(() => ({
  loaded: 0,
  initialize: vi.fn(),
  render: vi.fn(),
}));

vi.mock('mermaid', () => {
  library.loaded += 1;
  return { default: { initialize: library.initialize, render: library.render } };
});

import { diagramPlaceholder, diagramLibraryRequested, renderDiagrams } from './diagrams';

function container(...sources: string[]): HTMLElement {
  const div = document.createElement('div');
  div.innerHTML = sources.map(diagramPlaceholder).join('<p>between</p>');
  document.body.appendChild(div);
  return div;
}

beforeEach(() => {
  library.initialize.mockClear();
  library.render.mockReset();
  document.body.innerHTML = '';
});

describe('renderDiagrams', () => {
  test('a container without placeholders never loads the library', async () => {
    const div = document.createElement('div');
    div.innerHTML = '<pre><code>graph TD</code></pre>';
    await renderDiagrams(div, false);
    expect(diagramLibraryRequested()).toBe(false);
    expect(library.loaded).toBe(0);
  });

  test('draws in order under consecutive ids; a faulty one shows its first error line; leftovers go', async () => {
    const ids: string[] = [];
    library.render.mockImplementation(async (id: string, src: string) => {
      ids.push(id);
      const leftover = document.createElement('div');
      leftover.id = 'd' + id;
      document.body.appendChild(leftover);
      if (src.startsWith('bad')) throw new Error('Parse error on line 1:\n<details>');
      return { svg: `<svg data-src="${src.trim()}"></svg>` };
    });
    const div = container('graph A\n', 'bad <b>\n', 'graph C\n');
    await renderDiagrams(div, true);

    const [first, second, third] = div.querySelectorAll('.mermaid-block');
    expect(Number(ids[1].slice(4))).toBe(Number(ids[0].slice(4)) + 1);
    expect(ids.every((id) => /^mmd-\d+$/.test(id))).toBe(true);
    expect(first.innerHTML).toBe('<svg data-src="graph A"></svg>');
    expect(second.innerHTML).toBe('<pre class="mermaid-error">Diagram error: Parse error on line 1:</pre>');
    expect(third.innerHTML).toBe('<svg data-src="graph C"></svg>');
    expect([...div.querySelectorAll('.mermaid-block')].every((b) => b.getAttribute('data-done') === '1')).toBe(true);
    expect(ids.some((id) => document.getElementById('d' + id))).toBe(false);
    expect(library.initialize).toHaveBeenCalledWith(
      expect.objectContaining({ startOnLoad: false, theme: 'dark', securityLevel: 'strict' }),
    );

    // Drawn blocks are not drawn again; a new theme initialises again, the same one does not.
    library.render.mockClear();
    await renderDiagrams(div, false);
    expect(library.render).not.toHaveBeenCalled();
    await renderDiagrams(container('graph D\n'), false);
    await renderDiagrams(container('graph E\n'), false);
    expect(library.initialize).toHaveBeenCalledTimes(2);
    expect(library.initialize).toHaveBeenCalledWith(expect.objectContaining({ theme: 'neutral' }));
    expect(library.loaded).toBe(1);
  });

  test('an error without a message shows the error as text', async () => {
    library.render.mockRejectedValue('plain failure');
    const div = container('x');
    await renderDiagrams(div, false);
    expect(div.querySelector('.mermaid-error')!.textContent).toBe('Diagram error: plain failure');
  });
});

import { describe, expect, it } from 'vitest';
import { createHostStorage, openHostStorage, type HostCalls } from './storage';

// A host whose answers to write_setting are released by the test, one at a time.
function fakeHost(stored: Record<string, string> | null | 'fails') {
  const writes: Array<{ key: string; value: string }> = [];
  const pending: Array<(ok: boolean) => void> = [];
  const host: HostCalls = {
    async invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
      if (command === 'read_settings') {
        if (stored === 'fails') throw 'read_settings: cannot reach the host';
        return stored as T;
      }
      writes.push(args as { key: string; value: string });
      const ok = await new Promise<boolean>((resolve) => pending.push(resolve));
      if (!ok) throw 'disk full';
      return null as T;
    },
    sendOnUnload: async (command, args) => {
      writes.push({ ...(args as { key: string; value: string }), key: `unload:${(args as { key: string }).key}` });
    },
  };
  const answer = async (ok = true) => {
    await Promise.resolve();
    pending.shift()?.(ok);
    await new Promise((r) => setTimeout(r));
  };
  return { host, writes, answer };
}

function localWith(entries: Record<string, string>) {
  return { getItem: (k: string) => entries[k] ?? null, setItem: () => {} };
}

describe('openHostStorage', () => {
  it('answers from what the host keeps and leaves local storage alone', async () => {
    const { host, writes } = fakeHost({ theme: 'light', mode: 'split' });
    const storage = await openHostStorage(host, localWith({ theme: 'dark', settings: '{"math":false}' }));
    expect(storage?.getItem('theme')).toBe('light');
    expect(storage?.getItem('settings')).toBeNull();
    expect(writes).toEqual([]);
  });

  it('hands the known keys of local storage over once when the host has nothing', async () => {
    const { host, writes, answer } = fakeHost(null);
    const local = localWith({ settings: '{"editorFontSize":18}', theme: 'light', 'collapsed-notebooks': '["a"]', other: 'x', mode: '' });
    const storage = await openHostStorage(host, local);
    expect(storage?.getItem('theme')).toBe('light');
    for (let i = 0; i < 3; i++) await answer();
    expect(writes).toEqual([
      { key: 'settings', value: '{"editorFontSize":18}' },
      { key: 'theme', value: 'light' },
      { key: 'collapsed-notebooks', value: '["a"]' },
    ]);
  });

  it('gives up on the host when it cannot be read', async () => {
    expect(await openHostStorage(fakeHost('fails').host, localWith({}))).toBeNull();
  });
});

describe('createHostStorage', () => {
  it('sends writes one at a time in order, merging a key written again while waiting', async () => {
    const { host, writes, answer } = fakeHost({});
    const storage = createHostStorage({}, host);
    storage.setItem('theme', 'dark');
    storage.setItem('mode', 'split');
    storage.setItem('theme', 'light');
    storage.setItem('mode', 'read');
    expect(storage.getItem('mode')).toBe('read');
    expect(writes).toEqual([{ key: 'theme', value: 'dark' }]);
    await answer();
    await answer(false); // a failed write does not stop the ones behind it
    await answer();
    await storage.flush();
    expect(writes).toEqual([
      { key: 'theme', value: 'dark' },
      { key: 'theme', value: 'light' },
      { key: 'mode', value: 'read' },
    ]);
  });

  it('sends what is still waiting with requests that outlive the page', async () => {
    const { host, writes, answer } = fakeHost({});
    const storage = createHostStorage({}, host);
    storage.setItem('theme', 'dark');
    storage.setItem('mode', 'read');
    storage.flushOnUnload();
    await answer();
    await storage.flush();
    expect(writes).toEqual([
      { key: 'theme', value: 'dark' },
      { key: 'unload:mode', value: 'read' },
    ]);
  });
});

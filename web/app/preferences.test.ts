import { describe, expect, it, vi } from 'vitest';
import { preferencesSlice } from './preferences';

function setup(gitOk: boolean | null, withDialog = true) {
  const opened: string[] = [];
  const state = { gitOk, checkGit: vi.fn(async () => true), showToast: vi.fn() };
  const bridge = { listBackups: vi.fn(async () => ['a']), openBackups: vi.fn(async () => {}) };
  const openUrl = vi.fn(async () => {});
  const slice = preferencesSlice({
    get: () => state,
    bridge,
    open: withDialog ? (section) => opened.push(section) : undefined,
    errorText: (reason) => String(reason),
    openUrl,
  });
  return { slice, state, bridge, opened, openUrl };
}

describe('preferences slice', () => {
  it('asks whether Git is installed only when opening at Sync with the answer unknown', () => {
    const unknown = setup(null);
    unknown.slice.openSettings!('general');
    expect(unknown.state.checkGit).not.toHaveBeenCalled();
    unknown.slice.openSettings!('sync');
    expect(unknown.opened).toEqual(['general', 'sync']);
    expect(unknown.state.checkGit).toHaveBeenCalledTimes(1);

    const known = setup(false);
    known.slice.openSettings!('sync');
    expect(known.state.checkGit).not.toHaveBeenCalled();
  });

  it('offers no way to open settings when the window has no dialog', () => {
    expect(setup(null, false).slice.openSettings).toBeUndefined();
  });

  it('shows why the backup folder did not open, and ignores a failed link', async () => {
    const t = setup(true);
    t.bridge.openBackups.mockRejectedValueOnce('no file manager');
    await t.slice.openBackups();
    expect(t.state.showToast).toHaveBeenCalledWith('no file manager');
    t.openUrl.mockRejectedValueOnce(new Error('blocked'));
    await expect(t.slice.openLink('https://git-scm.com/downloads')).resolves.toBeUndefined();
  });
});

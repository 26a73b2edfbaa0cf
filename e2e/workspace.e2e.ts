// The workspace window against the real host: shortcuts, the note header,
// view modes, theme, trashed notes, menus, the toast and the launch screen.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { editorText, expect, repoRoot, storedKey, storeKeys, storeSettings, test } from './fixtures';

const WELCOME = 'inbox/welcome.md';
const PLAN = 'tavlo-app/plan-the-first-version.md';

const two = (n: number) => String(n).padStart(2, '0');
const today = (d = new Date()) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

async function read(root: string, rel: string): Promise<string | null> {
  try {
    return await readFile(path.join(root, rel), 'utf8');
  } catch {
    return null;
  }
}

const card = (page: Page, rel: string) => page.locator(`.note-card[data-rel="${rel}"]`);
const title = (page: Page) => page.getByRole('textbox', { name: 'Title' });
const body = (page: Page) => page.getByRole('textbox', { name: 'Note text' });
const modeButton = (page: Page, name: 'Write' | 'Split' | 'Read') => page.getByRole('group', { name: 'View mode' }).getByRole('button', { name });

/** Waits until the launch screen is gone and the library is listed. */
async function ready(page: Page) {
  await expect(page.locator('.splash')).toHaveCount(0);
  await expect(page.locator('.note-card')).toHaveCount(5);
}

async function open(page: Page, rel: string) {
  await card(page, rel).click();
  await expect(page.locator('.crumb')).toHaveText(rel);
}

/** Whether the page's own handlers cancelled an event of this type (checked after them, on the window). */
async function watchCancelled(page: Page, type: string) {
  await page.evaluate((t) => {
    const w = window as unknown as { __cancelled: Record<string, boolean[]> };
    w.__cancelled = { ...w.__cancelled, [t]: [] };
    window.addEventListener(t, (event) => {
      // Only the key itself, not the modifiers pressed on the way to it.
      if (event instanceof KeyboardEvent && ['Control', 'Shift', 'Meta', 'Alt'].includes(event.key)) return;
      w.__cancelled[t].push(event.defaultPrevented);
    });
  }, type);
  return () => page.evaluate((t) => (window as unknown as { __cancelled: Record<string, boolean[]> }).__cancelled[t], type);
}

test.describe('with the library shown', () => {
  test.beforeEach(async ({ page }) => {
    await ready(page);
  });

  test('shortcuts: new note, view mode, dev log, theme; reload keys and the page menu are cancelled', async ({ page, notesRoot, home }) => {
    await open(page, WELCOME);
    await page.keyboard.press('Control+Backslash');
    await expect(modeButton(page, 'Split')).toHaveAttribute('aria-pressed', 'true');
    await page.keyboard.press('Control+Backslash');
    await expect(modeButton(page, 'Read')).toHaveAttribute('aria-pressed', 'true');
    await expect(body(page)).toHaveCount(0);
    await page.keyboard.press('Control+Backslash');
    await expect(modeButton(page, 'Write')).toHaveAttribute('aria-pressed', 'true');

    await page.keyboard.press('Control+Shift+N');
    await expect(page.locator('.note-card')).toHaveCount(5);
    await page.keyboard.press('Control+N');
    await expect(title(page)).toHaveValue('Untitled');
    await expect(title(page)).toBeFocused();
    await expect(page.locator('.crumb')).toHaveText(/^inbox\/note-\d{12}\.md$/);

    await page.keyboard.press('Control+Shift+D');
    await expect(title(page)).toHaveValue(`Dev log \u2014 ${today()}`);
    await expect.poll(() => read(notesRoot, `dev-log/${today()}.md`)).toContain('tags: [log]');

    const theme = async () => [await page.evaluate(() => document.documentElement.dataset.theme), await storedKey(home, 'theme')];
    const [before] = await theme();
    const other = before === 'dark' ? 'light' : 'dark';
    await page.keyboard.press('Control+Shift+L');
    await expect.poll(theme).toEqual([other, other]);

    const keys = await watchCancelled(page, 'keydown');
    await page.locator('.topbar .fill').click();
    for (const key of ['F5', 'Control+r', 'Control+Shift+R', 'Control+s', 'Control+k', 'Control+j']) await page.keyboard.press(key);
    expect(await keys()).toEqual([true, true, true, true, true, false]);
    await page.keyboard.press('Escape'); // Ctrl+K opened the palette

    // No web-view menu anywhere: outside text fields none at all, in them the page's own.
    const menus = await watchCancelled(page, 'contextmenu');
    await page.locator('.topbar .fill').click({ button: 'right' });
    await expect(page.locator('.ctx-menu')).toHaveCount(0);
    await title(page).click({ button: 'right' });
    await expect(page.locator('.ctx-menu .ctx-label')).toHaveText(['Cut', 'Copy', 'Paste', 'Select all']);
    await page.keyboard.press('Escape');
    expect(await menus()).toEqual([true, true]);
  });

  test('the text menu of the title, the tag field and the editor cuts, copies, pastes and selects all', async ({ page, notesRoot }) => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await ready(page);
    const entry = (label: string) => page.locator('.ctx-menu button', { hasText: label });
    const tagField = page.getByRole('textbox', { name: 'Add tag' });
    const body = page.getByTestId('body');
    const name = await title(page).inputValue();

    // Nothing selected: nothing to cut or copy.
    await title(page).click({ button: 'right' });
    await expect(entry('Copy')).toBeDisabled();
    await entry('Select all').click();
    expect(await title(page).evaluate((el: HTMLInputElement) => [el.selectionStart, el.selectionEnd])).toEqual([0, name.length]);
    await title(page).click({ button: 'right', position: { x: 5, y: 5 } });
    await entry('Copy').click();
    await tagField.click({ button: 'right' });
    await entry('Paste').click();
    await expect(tagField).toHaveValue(name);

    // Cut in the editor takes the text out as typing does: the note is saved without it.
    await body.click({ button: 'right' });
    await entry('Select all').click();
    await body.click({ button: 'right' });
    await entry('Cut').click();
    await expect.poll(() => editorText(page)).toBe('');
    await expect.poll(() => read(notesRoot, WELCOME)).not.toContain('## Hi');
  });

  test('Ctrl+S writes the edit at once, without waiting for the autosave', async ({ page, notesRoot, baseUrl, home }) => {
    // The page's timers stand still from the start (so no launch screen): the autosave can never fire by itself.
    await storeSettings(page, baseUrl, home, { animations: false });
    await page.clock.install();
    await page.reload();
    await ready(page);
    await page.clock.pauseAt(Date.now() + 1000);
    await open(page, PLAN);
    await body(page).click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\nSaved by the keyboard.');
    await page.waitForTimeout(900);
    expect(await read(notesRoot, PLAN)).not.toContain('Saved by the keyboard.');
    await expect(page.locator('.saved')).toHaveText('Saving…');
    await page.keyboard.press('Control+S');
    await expect.poll(() => read(notesRoot, PLAN)).toContain('Saved by the keyboard.');
    await expect(page.locator('.saved')).toHaveText('Saved');
  });

  test('the header edits title, status and tags, and each reaches the file', async ({ page, notesRoot }) => {
    await open(page, PLAN);
    await title(page).fill('Plan: version one');
    await title(page).press('Enter');
    await expect(body(page)).toBeFocused();
    await expect(title(page)).toHaveValue('Plan: version one');
    await expect.poll(() => read(notesRoot, PLAN)).toContain('title: "Plan: version one"');
    await expect(card(page, PLAN)).toContainText('Plan: version one');

    const status = page.locator('.doc-head .status');
    await expect(status).toHaveAttribute('title', 'Change status');
    for (const [label, stored] of [
      ['On hold', 'on-hold'],
      ['Done', 'done'],
      ['Dropped', 'dropped'],
      ['Active', 'active'],
    ]) {
      await status.click();
      await expect(status).toHaveText(label);
      await expect.poll(() => read(notesRoot, PLAN)).toContain(`status: ${stored}\n`);
    }

    const tagField = page.getByRole('textbox', { name: 'Add tag' });
    await tagField.fill('#design notes');
    await tagField.press('Enter');
    await expect(tagField).toHaveValue('');
    await tagField.pressSequentially('idea,');
    await expect(tagField).toHaveValue('');
    // Already there, or nothing at all: no new chip, and the field is emptied either way.
    await tagField.fill('mvp');
    await tagField.press('Enter');
    await expect(tagField).toHaveValue('');
    await tagField.press('Enter');
    const chips = page.locator('.doc-head .tag');
    await expect(chips).toHaveText(['#mvp×', '#wrapkit×', '#design-notes×', '#idea×']);
    await expect.poll(() => read(notesRoot, PLAN)).toContain('tags: [mvp, wrapkit, design-notes, idea]\n');

    await page.getByRole('button', { name: 'Remove tag wrapkit' }).click();
    await expect(chips).toHaveText(['#mvp×', '#design-notes×', '#idea×']);
    await expect.poll(() => read(notesRoot, PLAN)).toContain('tags: [mvp, design-notes, idea]\n');
    await expect(page.locator('.doc-head .notebook')).toHaveText('Tavlo app');

    // The pin button flips the note's pin.
    await page.getByRole('button', { name: 'Pin', exact: true }).click();
    await expect(page.getByRole('button', { name: 'Unpin' })).toBeVisible();
    await expect.poll(() => read(notesRoot, PLAN)).toContain('pinned: true\n');
  });

  test('the view mode decides the panes and is remembered across a reload', async ({ page, home }) => {
    await open(page, WELCOME);
    const panes = page.locator('.panes > .pane');
    await expect(panes).toHaveClass([/editor-pane/]);
    await modeButton(page, 'Split').click();
    await expect(panes).toHaveClass([/editor-pane/, /preview-pane/]);
    await expect(page.locator('.pill-group')).toHaveAttribute('style', /--idx: ?1/);
    await modeButton(page, 'Read').click();
    await expect(panes).toHaveClass([/preview-pane/]);
    await expect(page.locator('.preview')).toContainText('Every note is a plain');

    await page.reload();
    await ready(page);
    await expect(modeButton(page, 'Read')).toHaveAttribute('aria-pressed', 'true');
    await expect.poll(() => storedKey(home, 'mode')).toBe('read');
    await expect(panes).toHaveClass([/preview-pane/]);
  });

  test('the theme chosen stays after a reload, whatever the system prefers', async ({ page, baseUrl }) => {
    await page.emulateMedia({ colorScheme: 'light' });
    await storeKeys(page, baseUrl, { theme: '' });
    await page.reload();
    await ready(page);
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    await page.keyboard.press('Control+Shift+L');
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    await page.reload();
    await ready(page);
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
  });

  test('a trashed note opens read-only in the preview, with Restore and Delete forever only', async ({ page, notesRoot }) => {
    await modeButton(page, 'Write').click();
    await open(page, PLAN);
    await page.getByRole('button', { name: 'Move to Trash' }).click();
    await expect(card(page, PLAN)).toHaveCount(0);

    await page.locator('.sidebar .nav-item', { hasText: 'Trash' }).click();
    await open(page, '.trash/plan-the-first-version.md');
    await expect(title(page)).toHaveAttribute('readonly', '');
    await expect(page.locator('.doc-head .status')).toBeDisabled();
    await expect(page.getByRole('textbox', { name: 'Add tag' })).toHaveCount(0);
    await expect(page.getByRole('button', { name: /^Remove tag/ })).toHaveCount(0);
    await expect(page.locator('.panes > .pane')).toHaveClass([/preview-pane/]);
    await expect(body(page)).toHaveCount(0);
    const bar = page.locator('.topbar');
    await expect(bar.getByRole('button')).toHaveText(['Restore', 'Delete forever', '', '', '']);
    await expect(bar.getByRole('button', { name: 'Restore' })).toHaveAttribute('title', 'Restore to Inbox');
    await title(page).press('End');
    await page.keyboard.type('typed');
    await expect(title(page)).toHaveValue('Plan the first version');

    await bar.getByRole('button', { name: 'Restore' }).click();
    await expect(page.locator('.crumb')).toHaveText('inbox/plan-the-first-version.md');
    await expect.poll(() => read(notesRoot, 'inbox/plan-the-first-version.md')).toContain('title: Plan the first version');
    await expect(body(page)).toBeVisible();
  });

  test('the toast shows a message, then clears itself', async ({ page }) => {
    await open(page, WELCOME);
    const toast = page.getByRole('status').and(page.locator('.toast'));
    await expect(toast).toBeHidden();
    // A context menu entry closes the menu, then runs its action.
    await card(page, WELCOME).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Move to Trash' }).click();
    await expect(page.locator('.ctx-menu')).toHaveCount(0);
    await expect(toast).toHaveText('Moved 1 note to Trash');
    await expect(toast).toBeVisible();
    const shown = Date.now();
    await expect(toast).toBeHidden({ timeout: 5000 });
    expect(Date.now() - shown).toBeGreaterThan(1500);
    await expect(page.locator('.no-note')).toHaveText('Pick a note, or press Ctrl N for a new one.');
  });

  test('a context menu near the bottom right corner stays 8 px inside the window; Escape and the catcher close menus', async ({ page }) => {
    const size = page.viewportSize()!;
    await card(page, PLAN).evaluate((el, at) => {
      el.dispatchEvent(new MouseEvent('contextmenu', { clientX: at.width - 3, clientY: at.height - 3, button: 2, bubbles: true, cancelable: true }));
    }, size);
    const menu = page.locator('.ctx-menu');
    await expect(menu).toBeVisible();
    await expect(menu).toHaveAttribute('role', 'menu');
    // The menu's own opening animation, once it has started (a frame after the menu is drawn), is run to its end.
    const settle = () =>
      menu.evaluate(
        (el) =>
          new Promise<void>((resolve) =>
            requestAnimationFrame(() =>
              requestAnimationFrame(() => {
                for (const animation of el.getAnimations({ subtree: true })) {
                  if (animation.effect?.getComputedTiming().endTime !== Infinity) animation.finish();
                }
                resolve();
              }),
            ),
          ),
      );
    await settle();
    const box = (await menu.boundingBox())!;
    // Within a pixel: the menu's own size may be fractional.
    expect(Math.abs(box.x + box.width - (size.width - 8))).toBeLessThanOrEqual(1);
    expect(Math.abs(box.y + box.height - (size.height - 8))).toBeLessThanOrEqual(1);
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);

    // Where the pointer was when the menu was asked for, as the page saw it.
    await page.evaluate(() =>
      addEventListener('contextmenu', (event) => ((window as unknown as { asked: object }).asked = { x: event.clientX, y: event.clientY }), {
        capture: true,
        once: true,
      }),
    );
    await card(page, PLAN).click({ button: 'right', position: { x: 20, y: 10 } });
    const asked = await page.evaluate(() => (window as unknown as { asked: { x: number; y: number } }).asked);
    await expect(menu).toBeVisible();
    await settle();
    // At the pointer (which lands on a whole pixel), once the menu has come to rest.
    await expect
      .poll(async () => {
        const at = (await menu.boundingBox())!;
        return [Math.abs(at.x - asked.x), Math.abs(at.y - asked.y)].every((d) => d <= 1);
      })
      .toBe(true);
    await page.locator('.menu-catch').click({ position: { x: 5, y: 5 } });
    await expect(menu).toHaveCount(0);

    // The export menu: its entries in order, closed by a press outside it.
    await open(page, WELCOME);
    const exportButton = page.getByRole('button', { name: 'Export or import' });
    await exportButton.click();
    await expect(exportButton).toHaveAttribute('aria-expanded', 'true');
    const exportMenu = page.locator('.export-menu');
    await expect(exportMenu.locator('.menu-head')).toHaveText('Export note');
    await expect(exportMenu.getByRole('menuitem')).toHaveText(['HTML page.html', 'Markdown.md', 'PDFprint', 'Import files….md .html']);
    await page.locator('.menu-catch').click({ position: { x: 5, y: 5 } });
    await expect(exportMenu).toHaveCount(0);
    await expect(exportButton).toHaveAttribute('aria-expanded', 'false');
  });
});

test('the window controls carry their names, classes and drawings', async ({ page }) => {
  await ready(page);
  await expect(page.locator('.win-ctl button')).toHaveText(['', '', '']);
  for (const [name, cls] of [
    ['Minimize', 'min'],
    ['Maximize', 'max'],
    ['Close', 'close'],
  ]) {
    await expect(page.getByRole('button', { name, exact: true })).toHaveClass(cls);
    await expect(page.getByRole('button', { name, exact: true })).toHaveAttribute('title', name);
  }
  await expect(page.locator('.win-ctl .min path')).toHaveAttribute('d', 'M2 5h6');
  await expect(page.locator('.win-ctl .close path')).toHaveAttribute('d', 'M2.5 2.5l5 5M7.5 2.5l-5 5');
});

test.describe('launch screen', () => {
  test('held by the hook it stays; a key press then lets it go and the columns rise in', async ({ page }) => {
    await page.addInitScript(() => {
      (window as unknown as { __BT_HOLD_SPLASH: boolean }).__BT_HOLD_SPLASH = true;
    });
    await page.setViewportSize({ width: 1360, height: 860 });
    await page.reload();
    const splash = page.locator('.splash');
    await expect(splash.locator('.splash-name')).toHaveText('TAVLO');
    await expect(splash.locator('.splash-ver')).toHaveText('v0.1.0');
    await expect(splash.locator('img.splash-art')).toHaveAttribute('draggable', 'false');
    await expect(page.locator('.window')).toHaveClass(/\bwaiting\b/);
    await page.waitForTimeout(2600);
    await expect(splash).toBeVisible();
    await page.screenshot({ path: path.join(repoRoot, 'test-results', 'workspace-splash.png') });

    await page.evaluate(() => {
      delete (window as unknown as { __BT_HOLD_SPLASH?: boolean }).__BT_HOLD_SPLASH;
    });
    await page.keyboard.press('Shift');
    await expect(page.locator('.window')).toHaveClass(/\bentered\b/);
    await expect(page.locator('.window')).not.toHaveClass(/\bwaiting\b/);
    await expect(splash).toHaveCount(0);
  });

  test('with animations off there is none', async ({ page, baseUrl, home }) => {
    await storeSettings(page, baseUrl, home, { animations: false });
    await page.reload();
    await expect(page.locator('.note-card')).toHaveCount(5);
    await expect(page.locator('.splash')).toHaveCount(0);
    await expect(page.locator('.window')).not.toHaveClass(/waiting|entered/);
  });
});

test('screenshots: dark and light, solid and acrylic', async ({ page, baseUrl, home }) => {
  await page.setViewportSize({ width: 1360, height: 860 });
  for (const [theme, family] of [
    ['dark', 'solid'],
    ['light', 'solid'],
    ['dark', 'acrylic'],
    ['light', 'acrylic'],
  ]) {
    await storeSettings(page, baseUrl, home, { family, animations: false });
    await storeKeys(page, baseUrl, { theme, mode: 'split' });
    await page.reload();
    // A desktop behind the transparent window, so the acrylic panels have something to show.
    await page.addStyleTag({ content: 'html { background: linear-gradient(135deg, #2b5876, #4e4376 50%, #c06c84) !important; }' });
    await expect(page.locator('html')).toHaveAttribute('data-acrylic', family === 'acrylic' ? 'true' : 'false');
    await open(page, PLAN);
    await page.screenshot({ path: path.join(repoRoot, 'test-results', `workspace-${theme}-${family}.png`) });
  }
});

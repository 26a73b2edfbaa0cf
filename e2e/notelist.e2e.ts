// The note list against the real host: filters, selection, bulk actions, card
// menus and drags must change the notes folder on disk as the user intends.
import { mkdir, readdir } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, readNote, test } from './fixtures';

const WELCOME = 'inbox/welcome.md';
const PLAN = 'tavlo-app/plan-the-first-version.md';
const BUG = 'templates/bug-report.md';
const DECISION = 'templates/decision.md';
const UNDO = 'snippets/git-undo-last-commit.md';

const read = readNote;

async function list(root: string, dir: string): Promise<string[]> {
  try {
    return (await readdir(path.join(root, dir))).filter((name) => name.endsWith('.md')).sort();
  } catch {
    return [];
  }
}

/** One front-matter field of a note on disk. */
async function field(root: string, rel: string, key: string): Promise<string | null> {
  const text = await read(root, rel);
  return text?.match(new RegExp(`^${key}: (.*)$`, 'm'))?.[1] ?? null;
}

const card = (page: Page, rel: string) => page.locator(`.note-card[data-rel="${rel}"]`);
const cards = (page: Page) => page.locator('.note-list .note-card');
const bulkBar = (page: Page) => page.getByRole('toolbar', { name: 'Selected notes' });
const toast = (page: Page) => page.locator('.toast');
const sideEntry = (page: Page, section: string, name: RegExp) => page.getByRole('region', { name: section }).getByRole('button', { name });
const menuItem = (page: Page, name: string) => page.getByRole('menu').getByRole('menuitem', { name, exact: true });

/** The rels of the cards in the order shown. */
const order = (page: Page) => cards(page).evaluateAll((els) => els.map((el) => (el as HTMLElement).dataset.rel));

test.describe('the sample library', () => {
  test.beforeEach(async ({ page }) => {
    await page.setViewportSize({ width: 1360, height: 860 });
    await expect(cards(page)).toHaveCount(5);
  });

  test('lists pinned first then newest, and filters by status, tag, notebook and trash', async ({ page, notesRoot }) => {
    const head = page.locator('.list-head');
    await expect(head.locator('.list-title')).toHaveText('All notes');
    await expect(head.locator('.list-count')).toHaveText('5');
    expect((await order(page))[0]).toBe(WELCOME);
    // The card shows status, title, pin, age, excerpt, notebook and tags.
    const welcome = card(page, WELCOME);
    await expect(welcome.locator('.card-title')).toHaveText('Welcome to TAVLO');
    await expect(welcome.locator('.card-pin')).toHaveCount(1);
    await expect(welcome.locator('.card-excerpt')).toContainText('Every note is a plain .md file');
    await expect(welcome.locator('.card-meta')).toHaveText('Inbox#start');

    await sideEntry(page, 'Status', /^Done/).click();
    await expect(cards(page)).toHaveCount(1);
    await expect(card(page, UNDO)).toBeVisible();
    const chip = page.locator('.filters button');
    await expect(chip).toHaveText(/Done\s*×/);
    await chip.click();
    await expect(page.locator('.filters')).toHaveCount(0);
    await expect(cards(page)).toHaveCount(5);

    await sideEntry(page, 'Tags', /^bug/).click();
    await expect(page.locator('.filters button')).toHaveText(/#bug\s*×/);
    expect(await order(page)).toEqual([BUG]);
    await page.locator('.filters button').click();

    await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: /^Templates/ }).click();
    await expect(head.locator('.list-title')).toHaveText('Templates');
    expect((await order(page)).sort()).toEqual([BUG, DECISION]);

    // An empty notebook: the hint to make a note.
    await mkdir(path.join(notesRoot, 'empty'));
    await page.reload();
    await page.getByRole('region', { name: 'Notebooks' }).getByRole('button', { name: /^Empty/ }).click();
    await expect(head.locator('.list-title')).toHaveText('Empty');
    await expect(page.locator('.list-empty')).toHaveText('No notes here yet.Ctrl N');

    // The trash: its own heading, no New button, and no hint when empty.
    await page.locator('.sidebar').getByRole('button', { name: /^Trash/ }).click();
    await expect(head.locator('.list-title')).toHaveText('Trash');
    await expect(page.locator('.list-empty')).toHaveText('Trash is empty.');
    await expect(page.getByRole('button', { name: 'New note', exact: true })).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'Empty trash' })).toHaveCount(0);
  });

  test('Ctrl and Shift clicks select without opening; select all; a filter change empties the selection', async ({ page }) => {
    await card(page, WELCOME).click();
    await expect(card(page, WELCOME)).toHaveClass(/\bon\b/);
    const [first, second, third, fourth, fifth] = await order(page);

    await card(page, second!).click({ modifiers: ['Control'] });
    await expect(bulkBar(page)).toContainText('1 selected');
    await expect(card(page, second!)).toHaveAttribute('aria-pressed', 'true');
    await expect(card(page, second!)).toHaveClass(/\bpicked\b/);
    // Selection mode shows no card as open, and the open note did not change.
    await expect(page.locator('.note-card.on')).toHaveCount(0);
    await expect(page.locator('.crumb')).toHaveText(WELCOME);

    await card(page, fourth!).click({ modifiers: ['Shift'] });
    await expect(bulkBar(page)).toContainText('3 selected');
    for (const rel of [second, third, fourth]) await expect(card(page, rel!)).toHaveAttribute('aria-pressed', 'true');
    for (const rel of [first, fifth]) await expect(card(page, rel!)).toHaveAttribute('aria-pressed', 'false');

    // Ctrl toggles one off and anchors there; Shift then extends from the new anchor.
    await card(page, third!).click({ modifiers: ['Control'] });
    await expect(bulkBar(page)).toContainText('2 selected');
    await card(page, fifth!).click({ modifiers: ['Shift'] });
    await expect(bulkBar(page)).toContainText('4 selected');
    await expect(card(page, first!)).toHaveAttribute('aria-pressed', 'false');

    const all = page.getByRole('checkbox', { name: 'Select all' });
    expect(await all.evaluate((box: HTMLInputElement) => box.indeterminate)).toBe(true);
    await all.click();
    await expect(bulkBar(page)).toContainText('5 selected');
    await expect(all).toBeChecked();
    await all.click();
    await expect(bulkBar(page)).toContainText('Select notes');
    await expect(bulkBar(page).getByRole('button', { name: 'Move to Trash' })).toBeDisabled();

    // A plain click in selection mode toggles too; changing the filter empties the selection.
    await card(page, first!).click();
    await expect(bulkBar(page)).toContainText('1 selected');
    await sideEntry(page, 'Status', /^Active/).click();
    await expect(bulkBar(page)).toContainText('Select notes');

    await bulkBar(page).getByRole('button', { name: 'Done', exact: true }).click();
    await expect(bulkBar(page)).toHaveCount(0);
    const selectButton = page.getByRole('button', { name: 'Select notes' });
    await expect(selectButton).toHaveAttribute('aria-pressed', 'false');
    await selectButton.click();
    await expect(selectButton).toHaveAttribute('title', 'Done selecting');
    await expect(bulkBar(page)).toBeVisible();
    await expect(page.getByRole('button', { name: 'New note', exact: true })).toHaveCount(0);
  });

  test('bulk move through the picker, tag, pin and status', async ({ page, notesRoot }) => {
    await card(page, BUG).click({ modifiers: ['Control'] });
    await card(page, DECISION).click({ modifiers: ['Control'] });

    await bulkBar(page).getByRole('button', { name: 'Add tag' }).click();
    const prompt = page.getByRole('dialog', { name: 'Add a tag to 2 notes' });
    const action = prompt.getByRole('button', { name: 'Add tag' });
    await expect(action).toBeDisabled();
    await page.keyboard.type('#Needs review');
    await expect(action).toBeEnabled();
    await page.keyboard.press('Enter');
    await expect(prompt).toHaveCount(0);
    await expect.poll(() => field(notesRoot, BUG, 'tags')).toBe('[bug, Needs-review]');
    await expect.poll(() => field(notesRoot, DECISION, 'tags')).toBe('[adr, Needs-review]');

    // Changes in place keep the selection.
    await expect(bulkBar(page)).toContainText('2 selected');
    // Pin or unpin: one pinned and one not pins both.
    await card(page, WELCOME).click({ modifiers: ['Control'] });
    await card(page, BUG).click({ modifiers: ['Control'] });
    await expect(bulkBar(page)).toContainText('2 selected');
    await bulkBar(page).getByRole('button', { name: 'Pin or unpin' }).click();
    await expect.poll(() => field(notesRoot, DECISION, 'pinned')).toBe('true');
    await expect.poll(() => field(notesRoot, WELCOME, 'pinned')).toBe('true');

    await bulkBar(page).getByRole('button', { name: 'Change status' }).click();
    await menuItem(page, 'On hold').click();
    await expect.poll(() => field(notesRoot, DECISION, 'status')).toBe('on-hold');
    await expect.poll(() => field(notesRoot, WELCOME, 'status')).toBe('on-hold');

    await bulkBar(page).getByRole('button', { name: 'Move to notebook' }).click();
    const picker = page.getByRole('dialog', { name: 'Move 2 notes to…' });
    const field_ = picker.getByRole('textbox', { name: 'Move 2 notes to…' });
    await expect(field_).toBeFocused();
    await expect(picker.locator('.palette-item')).toHaveText(['Dev log', 'Inbox', 'Snippets', 'Tavlo app', 'Templates']);
    await page.keyboard.type('zz');
    await expect(picker).toContainText('No notebook matches');
    await field_.fill('dev log');
    await expect(picker.locator('.palette-item')).toHaveText(['Dev log']);
    await field_.fill('');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await expect(picker.locator('.palette-item.on')).toHaveText('Inbox');
    await page.keyboard.press('Escape');
    await expect(picker).toHaveCount(0);

    await bulkBar(page).getByRole('button', { name: 'Move to notebook' }).click();
    await page.keyboard.type('tavlo');
    await page.keyboard.press('Enter');
    await expect(toast(page)).toHaveText('Moved 2 notes to Tavlo app');
    expect(await list(notesRoot, 'tavlo-app')).toEqual(['decision.md', 'plan-the-first-version.md', 'welcome.md']);
    expect(await list(notesRoot, 'inbox')).toEqual([]);
    // Still selecting, with nothing selected.
    await expect(bulkBar(page)).toContainText('Select notes');
  });

  test('bulk trash, restore and delete forever', async ({ page, notesRoot }) => {
    await card(page, PLAN).click({ modifiers: ['Control'] });
    await card(page, UNDO).click({ modifiers: ['Control'] });
    await bulkBar(page).getByRole('button', { name: 'Move to Trash' }).click();
    await expect(toast(page)).toHaveText('Moved 2 notes to Trash');
    expect(await list(notesRoot, '.trash')).toEqual(['git-undo-last-commit.md', 'plan-the-first-version.md']);
    await expect(cards(page)).toHaveCount(3);

    await page.locator('.sidebar').getByRole('button', { name: /^Trash/ }).click();
    await expect(page.locator('.list-head .list-title')).toHaveText('Trash');
    await expect(cards(page)).toHaveCount(2);
    // In the trash the bar offers restore and delete, disabled until something is selected.
    const restore = bulkBar(page).getByRole('button', { name: 'Restore' });
    await expect(restore).toBeDisabled();
    await card(page, '.trash/plan-the-first-version.md').click();
    await restore.click();
    await expect(toast(page)).toHaveText('Restored 1 note to Inbox');
    expect(await list(notesRoot, 'inbox')).toEqual(['plan-the-first-version.md', 'welcome.md']);

    await card(page, '.trash/git-undo-last-commit.md').click();
    await bulkBar(page).getByRole('button', { name: 'Delete forever' }).click();
    const dialog = page.getByRole('alertdialog');
    await expect(dialog).toContainText("Delete 1 note forever? This can't be undone.");
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    expect(await list(notesRoot, '.trash')).toEqual(['git-undo-last-commit.md']);
    await bulkBar(page).getByRole('button', { name: 'Delete forever' }).click();
    await dialog.getByRole('button', { name: 'OK' }).click();
    await expect(page.locator('.list-empty')).toHaveText('Trash is empty.');
    expect(await list(notesRoot, '.trash')).toEqual([]);
    expect(await read(notesRoot, UNDO)).toBeNull();
  });

  test('card menus', async ({ page, notesRoot }) => {
    await card(page, PLAN).click({ button: 'right' });
    await expect(page.getByRole('menu').getByRole('menuitem')).toHaveText([
      'Open', 'Move to…', 'Pin', 'Active', 'On hold', 'Done', 'Dropped', 'Select', 'Move to Trash',
    ]);
    await expect(menuItem(page, 'Active')).toBeDisabled();
    await menuItem(page, 'Pin').click();
    await expect.poll(() => field(notesRoot, PLAN, 'pinned')).toBe('true');
    await expect(card(page, PLAN).locator('.card-pin')).toHaveCount(1);

    await card(page, PLAN).click({ button: 'right' });
    await expect(menuItem(page, 'Unpin')).toBeVisible();
    await menuItem(page, 'Done').click();
    await expect.poll(() => field(notesRoot, PLAN, 'status')).toBe('done');

    await card(page, PLAN).click({ button: 'right' });
    await menuItem(page, 'Move to…').click();
    const picker = page.getByRole('dialog', { name: 'Move to notebook…' });
    await expect(picker.locator('.palette-item', { hasText: 'Tavlo app' })).toContainText('current');
    // A press outside the dialog closes it.
    await page.mouse.click(20, 840);
    await expect(picker).toHaveCount(0);

    await card(page, PLAN).click({ button: 'right' });
    await menuItem(page, 'Open').click();
    await expect(page.locator('.crumb')).toHaveText(PLAN);

    await card(page, UNDO).click({ button: 'right' });
    await menuItem(page, 'Select').click();
    await expect(bulkBar(page)).toContainText('1 selected');
    await expect(card(page, UNDO)).toHaveAttribute('aria-pressed', 'true');
    await bulkBar(page).getByRole('button', { name: 'Done', exact: true }).click();

    await card(page, UNDO).click({ button: 'right' });
    await menuItem(page, 'Move to Trash').click();
    await expect(toast(page)).toHaveText('Moved 1 note to Trash');
    expect(await list(notesRoot, '.trash')).toEqual(['git-undo-last-commit.md']);

    await page.locator('.sidebar').getByRole('button', { name: /^Trash/ }).click();
    const trashed = card(page, '.trash/git-undo-last-commit.md');
    await expect(trashed).toHaveAttribute('draggable', 'false');
    await trashed.click({ button: 'right' });
    await expect(page.getByRole('menu').getByRole('menuitem')).toHaveText(['Open', 'Restore to Inbox', 'Delete forever']);
    await menuItem(page, 'Restore to Inbox').click();
    await expect(toast(page)).toHaveText('Restored 1 note to Inbox');
    expect(await list(notesRoot, 'inbox')).toEqual(['git-undo-last-commit.md', 'welcome.md']);
  });

  test('dragging cards onto a notebook moves one card, or the whole selection from a selected card', async ({ page, notesRoot }) => {
    const target = page.getByRole('region', { name: 'Notebooks' }).getByRole('button', { name: /^Tavlo app/ });
    // What the drag carries.
    const carried = await card(page, BUG).evaluate((el) => {
      const data = new DataTransfer();
      el.dispatchEvent(new DragEvent('dragstart', { bubbles: true, cancelable: true, dataTransfer: data }));
      return data.getData('application/x-tavlo-notes');
    });
    expect(carried).toBe(JSON.stringify([BUG]));
    // The drag picture is gone again at once.
    await expect(page.locator('.drag-ghost')).toHaveCount(0);

    await card(page, BUG).dragTo(target);
    await expect(toast(page)).toHaveText('Moved 1 note to Tavlo app');
    expect(await list(notesRoot, 'tavlo-app')).toEqual(['bug-report.md', 'plan-the-first-version.md']);

    // An unselected card drags alone even while others are selected.
    await card(page, DECISION).click({ modifiers: ['Control'] });
    await card(page, UNDO).click({ modifiers: ['Control'] });
    await card(page, WELCOME).dragTo(target);
    await expect.poll(() => list(notesRoot, 'tavlo-app')).toEqual(['bug-report.md', 'plan-the-first-version.md', 'welcome.md']);
    await expect(toast(page)).toHaveText('Moved 1 note to Tavlo app');

    await card(page, DECISION).click({ modifiers: ['Control'] });
    await card(page, UNDO).click({ modifiers: ['Control'] });
    await expect(bulkBar(page)).toContainText('2 selected');
    await card(page, UNDO).dragTo(target);
    await expect(toast(page)).toHaveText('Moved 2 notes to Tavlo app');
    await expect.poll(() => list(notesRoot, 'tavlo-app')).toEqual([
      'bug-report.md', 'decision.md', 'git-undo-last-commit.md', 'plan-the-first-version.md', 'welcome.md',
    ]);
  });
});

test.describe('a library of 2,000 notes', () => {
  test.use({ library: 2000 });

  test('draws only a window of cards, scrolls to the end and back, and keeps the keyboard working', async ({ page }) => {
    await page.setViewportSize({ width: 1360, height: 860 });
    // Reading and parsing 2,000 files takes a moment.
    await expect(page.locator('.list-head .list-count')).toHaveText(/^\d{4}$/, { timeout: 20_000 });
    const total = Number(await page.locator('.list-head .list-count').textContent());
    expect(total).toBeGreaterThan(1500);
    const drawn = async () => cards(page).count();
    await expect(cards(page).first()).toBeVisible();
    expect(await drawn()).toBeLessThan(60);

    const scroller = page.locator('.note-list');
    // Scroll to the very end in steps, as a wheel would, letting heights settle.
    for (let i = 0; i < 6; i++) {
      await scroller.evaluate((el) => (el.scrollTop = el.scrollHeight));
      await page.waitForTimeout(100);
    }
    const last = page.locator(`.card-row[data-index="${total - 1}"] .note-card`);
    await expect(last).toBeInViewport();
    expect(await drawn()).toBeLessThan(60);
    // The last card sits at the foot of the scrolled list.
    const gap = await scroller.evaluate((el) => {
      const rows = [...el.querySelectorAll<HTMLElement>('.card-row')];
      const lastRow = rows.reduce((a, b) => (Number(b.dataset.index) > Number(a.dataset.index) ? b : a));
      return el.getBoundingClientRect().bottom - lastRow.getBoundingClientRect().bottom;
    });
    expect(gap).toBeGreaterThanOrEqual(0);
    expect(gap).toBeLessThan(40);

    await scroller.evaluate((el) => (el.scrollTop = 0));
    await expect(page.locator('.card-row[data-index="0"] .note-card')).toBeInViewport();

    // Keyboard: from the first card, End reaches the last one and Up steps back.
    await page.locator('.card-row[data-index="0"] .note-card').focus();
    await page.keyboard.press('End');
    await expect(last).toBeFocused();
    await expect(last).toBeInViewport();
    await page.keyboard.press('ArrowUp');
    await expect(page.locator(`.card-row[data-index="${total - 2}"] .note-card`)).toBeFocused();
    await page.keyboard.press('Home');
    await expect(page.locator('.card-row[data-index="0"] .note-card')).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(page.locator('.card-row[data-index="0"] .note-card')).toHaveClass(/\bon\b/);
    expect(await drawn()).toBeLessThan(60);
  });
});

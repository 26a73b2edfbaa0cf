// Putting text on the clipboard, with the older copy command where the clipboard API refuses.

/** Copies `text`; falls back to a hidden text area and the "copy" command. */
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('style', 'position:fixed;opacity:0');
    document.body.appendChild(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }
}

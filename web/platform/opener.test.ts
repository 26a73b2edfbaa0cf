// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installLinkInterceptor } from './opener';

type Mods = { button?: number; ctrlKey?: boolean; shiftKey?: boolean; altKey?: boolean; metaKey?: boolean };

// href, target, click, handed to the system?
const cases: Array<[string, string, Mods, boolean]> = [
  ['https://example.com/a', '_blank', {}, true],
  ['http://example.com/', '_blank', {}, true],
  ['mailto:me@example.com', '_blank', {}, true],
  ['tel:+4912345', '_blank', {}, true],
  ['https://example.com/', '_BLANK', {}, true],
  ['https://example.com/', '', {}, false],
  ['https://example.com/', '_self', {}, false],
  ['https://example.com/', '', { ctrlKey: true }, true],
  ['https://example.com/', '', { shiftKey: true }, true],
  ['https://example.com/', '_blank', { altKey: true }, false],
  ['https://example.com/', '_blank', { metaKey: true }, false],
  ['https://example.com/', '', { ctrlKey: true, altKey: true }, false],
  ['https://example.com/', '_blank', { button: 1 }, false],
  ['https://example.com/', '_blank', { button: 2 }, false],
  ['javascript:alert(1)', '_blank', {}, false],
  ['file:///etc/passwd', '_blank', {}, false],
  ['ftp://example.com/', '_blank', { ctrlKey: true }, false],
  ['data:text/html,hi', '_blank', {}, false],
];

let opened: string[];
let remove: () => void;

beforeEach(() => {
  opened = [];
  remove = installLinkInterceptor(document, (url) => {
    opened.push(url);
  });
});

afterEach(() => {
  remove();
  document.body.replaceChildren();
});

// Dispatches a click and reports whether the interceptor cancelled it. The
// click is cancelled afterwards in any case so the test page never navigates.
function click(target: Element, mods: Mods): { defaultPrevented: boolean } {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...mods });
  let prevented = false;
  const settle = (e: Event) => {
    prevented = e.defaultPrevented;
    e.preventDefault();
  };
  document.addEventListener('click', settle, { once: true });
  target.dispatchEvent(event);
  return { defaultPrevented: prevented };
}

async function settled() {
  await new Promise((resolve) => setTimeout(resolve, 0));
}

describe('link interceptor', () => {
  it.each(cases)('%s target=%j %o → handed over: %s', async (href, target, mods, handed) => {
    const link = document.createElement('a');
    link.href = href;
    if (target) link.target = target;
    link.textContent = 'link';
    document.body.append(link);
    const event = click(link, mods);
    await settled();
    expect(event.defaultPrevented).toBe(handed);
    expect(opened).toEqual(handed ? [new URL(href).href] : []);
  });

  it('finds the link from a click on a nested element and resolves relative hrefs', async () => {
    document.body.innerHTML = '<a href="/docs?q=1" target="_blank"><span><b>deep</b></span></a>';
    const event = click(document.querySelector('b')!, {});
    await settled();
    expect(event.defaultPrevented).toBe(true);
    expect(opened).toEqual([new URL('/docs?q=1', document.baseURI).href]);
  });

  it('leaves anchors without href and other elements alone', async () => {
    document.body.innerHTML = '<a target="_blank">name only</a><button>b</button>';
    for (const el of document.body.children) expect(click(el, { ctrlKey: true }).defaultPrevented).toBe(false);
    await settled();
    expect(opened).toEqual([]);
  });

  it('runs before the page’s own handlers and can be removed', async () => {
    document.body.innerHTML = '<a href="https://example.com/" target="_blank">x</a>';
    const link = document.querySelector('a')!;
    let seenPrevented: boolean | null = null;
    link.addEventListener('click', (e) => (seenPrevented = e.defaultPrevented));
    click(link, {});
    expect(seenPrevented).toBe(true);
    remove();
    expect(click(link, {}).defaultPrevented).toBe(false);
    await settled();
    expect(opened).toHaveLength(1);
  });

  it('swallows a failing opener', async () => {
    remove();
    remove = installLinkInterceptor(document, () => Promise.reject('no handler'));
    document.body.innerHTML = '<a href="https://example.com/" target="_blank">x</a>';
    expect(click(document.querySelector('a')!, {}).defaultPrevented).toBe(true);
    await settled();
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { assetUrl, invoke, saveImage, sendOnUnload } from './ipc';

type Reply = { status: number; body: string } | Error;

function stubFetch(reply: Reply) {
  const calls: Array<{ url: string; init: RequestInit }> = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    if (reply instanceof Error) throw reply;
    return new Response(reply.body, { status: reply.status });
  });
  return calls;
}

async function outcome(p: Promise<unknown>): Promise<{ value?: unknown; error?: unknown }> {
  try {
    return { value: await p };
  } catch (error) {
    return { error };
  }
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('invoke', () => {
  it('posts the arguments as JSON to /ipc/<command>', async () => {
    const calls = stubFetch({ status: 200, body: '"inbox/a.md"' });
    await expect(invoke('move_file', { rel: 'a.md', toDir: 'inbox' })).resolves.toBe('inbox/a.md');
    expect(calls).toHaveLength(1);
    expect(calls[0].url).toBe('/ipc/move_file');
    expect(calls[0].init.method).toBe('POST');
    expect(new Headers(calls[0].init.headers).get('content-type')).toBe('application/json');
    expect(JSON.parse(calls[0].init.body as string)).toEqual({ rel: 'a.md', toDir: 'inbox' });
  });

  it('sends an empty object when there are no arguments', async () => {
    const calls = stubFetch({ status: 200, body: '[[],[]]' });
    await expect(invoke('list_heads')).resolves.toEqual([[], []]);
    expect(calls[0].init.body).toBe('{}');
  });

  it.each<[string, Reply, { value?: unknown; error?: unknown }]>([
    ['a null result', { status: 200, body: 'null' }, { value: null }],
    ['a false result', { status: 200, body: 'false' }, { value: false }],
    ['a command error', { status: 400, body: '"not found: inbox/x.md"' }, { error: 'not found: inbox/x.md' }],
    ['an unknown command', { status: 404, body: '"unknown command: nope"' }, { error: 'unknown command: nope' }],
    ['a refusal in plain text', { status: 403, body: 'forbidden' }, { error: 'nope: unexpected answer from the host (HTTP 403: forbidden)' }],
    ['an empty success body', { status: 200, body: '' }, { error: 'nope: unexpected answer from the host (HTTP 200)' }],
    ['an error that is not a string', { status: 400, body: '{"a":1}' }, { error: 'nope: host error (HTTP 400): {"a":1}' }],
    ['a network failure', new TypeError('Failed to fetch'), { error: 'nope: cannot reach the host (Failed to fetch)' }],
  ])('answers %s', async (_name, reply, expected) => {
    stubFetch(reply);
    expect(await outcome(invoke('nope'))).toEqual(expected);
  });

  it('rejects with a string in every failure, never an Error', async () => {
    for (const reply of [{ status: 500, body: '<html>oops</html>' }, new Error('boom')]) {
      stubFetch(reply);
      const { error } = await outcome(invoke('x'));
      expect(typeof error).toBe('string');
    }
  });
});

describe('saveImage', () => {
  it('sends raw bytes with URI-encoded dir and name headers', async () => {
    const calls = stubFetch({ status: 200, body: '"assets/صورة 1.png"' });
    const bytes = new Uint8Array([137, 80, 78, 71]);
    await expect(saveImage('work/ملاحظات', 'صورة 1.png', bytes)).resolves.toBe('assets/صورة 1.png');
    const headers = new Headers(calls[0].init.headers);
    expect(calls[0].url).toBe('/ipc/save_image');
    expect(headers.get('content-type')).toBe('application/octet-stream');
    expect(headers.get('dir')).toBe('work%2F%D9%85%D9%84%D8%A7%D8%AD%D8%B8%D8%A7%D8%AA');
    expect(headers.get('name')).toBe('%D8%B5%D9%88%D8%B1%D8%A9%201.png');
    expect(calls[0].init.body).toBe(bytes);
  });

  it('keeps header values plain ASCII even for %, CR/LF and quotes', async () => {
    const calls = stubFetch({ status: 200, body: '"assets/x.png"' });
    await saveImage('100%\r\nx', 'a"b.png', new ArrayBuffer(1));
    const headers = new Headers(calls[0].init.headers);
    expect(headers.get('dir')).toBe('100%25%0D%0Ax');
    expect(headers.get('name')).toBe('a%22b.png');
  });

  it('passes the host error through', async () => {
    stubFetch({ status: 400, body: '"invalid image name"' });
    expect(await outcome(saveImage('', 'a b.png', new Blob(['x'])))).toEqual({ error: 'invalid image name' });
  });
});

describe('sendOnUnload', () => {
  it('uses keepalive for bodies the browser accepts, a plain request for larger ones', async () => {
    const calls = stubFetch({ status: 200, body: '12' });
    await expect(sendOnUnload('write_file', { rel: 'a.md', content: 'short' })).resolves.toBe(12);
    await sendOnUnload('write_file', { rel: 'a.md', content: 'é'.repeat(40 * 1024) });
    expect(calls.map((c) => c.init.keepalive)).toEqual([true, false]);
    expect(JSON.parse(calls[0].init.body as string)).toEqual({ rel: 'a.md', content: 'short' });
  });
});

describe('assetUrl', () => {
  it.each([
    ['/home/u/Documents/TAVLO/inbox/assets/a b.png', '/asset/%2Fhome%2Fu%2FDocuments%2FTAVLO%2Finbox%2Fassets%2Fa%20b.png'],
    ['/x/#?%.png', '/asset/%2Fx%2F%23%3F%25.png'],
  ])('%s', (path, url) => {
    expect(assetUrl(path)).toBe(url);
  });
});

// A build step for the Markdown parser's package: its published build turns each class field into a
// call of a generic property-defining helper, and every token the parser makes runs a dozen of them.
// That helper alone takes a fifth of a render. This step writes those calls back as plain
// assignments (`this.name = value`), which is what they do on these classes (no setters, no
// read-only fields on their prototypes), so the engine builds tokens with its fast path again.

const HELPER = '_defineProperty(';

/** Index just past the call's closing parenthesis, and the call's arguments as source text. */
function readCall(code, open) {
  const args = [];
  let depth = 0;
  let start = open;
  for (let i = open; i < code.length; i++) {
    const c = code[i];
    if (c === '"' || c === "'" || c === '`') {
      for (i++; i < code.length && code[i] !== c; i++) if (code[i] === '\\') i++;
    } else if (c === '/' && code[i + 1] === '*') {
      i = code.indexOf('*/', i + 2) + 1;
      if (i === 0) return null;
    } else if (c === '/' && code[i + 1] === '/') {
      i = code.indexOf('\n', i);
      if (i === -1) return null;
    } else if (c === '(' || c === '[' || c === '{') {
      depth++;
    } else if (c === ')' || c === ']' || c === '}') {
      if (depth === 0) {
        args.push(code.slice(start, i));
        return { end: i + 1, args };
      }
      depth--;
    } else if (c === ',' && depth === 0) {
      args.push(code.slice(start, i));
      start = i + 1;
    }
  }
  return null;
}

const withoutComments = (text) => text.replace(/\/\*[\s\S]*?\*\//g, '').trim();

/** `code` with every `_defineProperty(this, "name", value)` call written as an assignment. */
export function nativeFields(code) {
  let out = '';
  let from = 0;
  for (let at = code.indexOf(HELPER); at !== -1; at = code.indexOf(HELPER, at + 1)) {
    // The helper's own definition and other names that merely end the same way stay.
    if (/[\w$]/.test(code[at - 1] ?? '') || code.slice(Math.max(0, at - 9), at) === 'function ') continue;
    const call = readCall(code, at + HELPER.length);
    if (!call || call.args.length !== 3) continue;
    const [target, key, value] = call.args.map(withoutComments);
    const name = /^"([A-Za-z_$][\w$]*)"$/.exec(key)?.[1];
    if (target !== 'this' || !name) continue;
    out += code.slice(from, at) + `this.${name} = ${value}`;
    from = call.end;
    at = call.end - 1;
  }
  return out + code.slice(from);
}

/** The build plugin: applies `nativeFields` to the parser package's modules. */
export function nativeFieldsPlugin() {
  return {
    name: 'native-fields',
    transform(code, id) {
      if (!/[\\/]node_modules[\\/]markdown-it[\\/]dist[\\/]/.test(id) || !code.includes(HELPER)) return null;
      return { code: nativeFields(code), map: null };
    },
  };
}

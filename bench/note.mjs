// The Markdown the benchmarks write and render: sections of prose, lists, tasks,
// code, tables, and now and then a formula and a callout, up to `size` characters.
export function benchNote(size) {
  const parts = ['# A working note', ''];
  for (let i = 0; parts.join('\n').length < size; i++) {
    parts.push(
      `## Section ${i}`,
      '',
      `Some prose about part ${i}, with **bold**, _italic_, \`code\` and a [link](https://example.org/${i}).`,
      '',
      `- item one of ${i}`,
      `- [ ] a task in ${i}`,
      '',
      '```js',
      `function part${i}(x) {`,
      `  return x * ${i} + 1;`,
      '}',
      '```',
      '',
      '| a | b |',
      '| --- | --- |',
      `| ${i} | ${i * 2} |`,
      '',
    );
    // Every tenth section: a formula and a callout.
    if (i % 10 === 0) parts.push(`The rate is $r_${i} = \\frac{a}{b}$ here.`, '', '> [!NOTE]', `> Remember part ${i}.`, '');
  }
  return parts.join('\n');
}

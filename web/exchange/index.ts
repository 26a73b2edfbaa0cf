// Exchange with files elsewhere: exporting the open note (HTML page, Markdown file, printed
// copy) and importing Markdown, text and HTML files.
export { baseName, htmlToMarkdown, parseImportedFile, type ParsedImport } from './import';
export {
  exportHtml,
  exportMarkdown,
  htmlDocument,
  markdownText,
  mathStyle,
  renderOffscreen,
  OFFSCREEN_STYLE,
  printHtml,
  type ExportIo,
  type ExportKind,
} from './export';
export { EXPORT_STYLE, mathFontBase, pointFontsAt } from './style';

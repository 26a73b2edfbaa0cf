// Exchange with files elsewhere: importing Markdown, text and HTML files.
export { baseName, htmlToMarkdown, parseImportedFile, type ParsedImport } from './import';

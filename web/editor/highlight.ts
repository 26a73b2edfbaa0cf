// Colours of Markdown and of nested code, from the theme's variables, so a
// theme change recolours the editor without reconfiguring it.
import { HighlightStyle } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';

const v = (name: string) => `var(--${name})`;

export const highlightStyle = HighlightStyle.define([
  { tag: t.heading1, color: v('syn-heading'), fontWeight: '800', fontSize: '1.3em' },
  { tag: t.heading2, color: v('syn-heading'), fontWeight: '800', fontSize: '1.18em' },
  { tag: [t.heading3, t.heading4, t.heading5, t.heading6], color: v('syn-heading'), fontWeight: '700' },
  { tag: t.strong, color: v('syn-keyword'), fontWeight: '700' },
  { tag: t.emphasis, color: v('syn-control'), fontStyle: 'italic' },
  { tag: t.strikethrough, color: v('muted'), textDecoration: 'line-through' },
  { tag: t.link, color: v('syn-string') },
  { tag: t.url, color: v('syn-link'), textDecoration: 'underline' },
  { tag: t.monospace, color: v('syn-inline-code') },
  { tag: t.quote, color: v('syn-quote') },
  { tag: t.list, color: v('syn-list') },
  { tag: [t.processingInstruction, t.contentSeparator], color: v('syn-list') },
  { tag: t.labelName, color: v('syn-type') },
  { tag: [t.comment, t.lineComment, t.blockComment, t.docComment], color: v('syn-comment'), fontStyle: 'italic' },
  { tag: [t.keyword, t.definitionKeyword, t.modifier, t.operatorKeyword, t.self], color: v('syn-keyword') },
  { tag: [t.controlKeyword, t.moduleKeyword], color: v('syn-control') },
  { tag: [t.string, t.special(t.string), t.character, t.docString], color: v('syn-string') },
  { tag: t.regexp, color: v('syn-regex') },
  { tag: t.escape, color: v('syn-function') },
  { tag: [t.number, t.integer, t.float], color: v('syn-number') },
  { tag: [t.bool, t.null, t.atom], color: v('syn-keyword') },
  { tag: [t.function(t.variableName), t.function(t.propertyName), t.function(t.definition(t.variableName))], color: v('syn-function') },
  { tag: [t.variableName, t.definition(t.variableName), t.propertyName, t.attributeName], color: v('syn-variable') },
  { tag: [t.typeName, t.className, t.namespace, t.standard(t.variableName)], color: v('syn-type') },
  { tag: [t.constant(t.variableName), t.constant(t.name)], color: v('syn-constant') },
  { tag: t.tagName, color: v('syn-tag') },
  { tag: t.attributeValue, color: v('syn-string') },
  { tag: [t.operator, t.arithmeticOperator, t.logicOperator, t.compareOperator], color: v('syn-operator') },
  { tag: [t.punctuation, t.bracket, t.angleBracket, t.squareBracket, t.paren, t.brace], color: v('syn-punct') },
  { tag: t.meta, color: v('syn-punct') },
  { tag: t.inserted, color: v('syn-inserted') },
  { tag: t.deleted, color: v('syn-deleted') },
  { tag: t.invalid, color: v('syn-deleted') },
]);

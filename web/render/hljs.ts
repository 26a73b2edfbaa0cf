// Chunk entry of the highlighter: highlight.js with its common language set, nothing else.
import hljs from 'highlight.js/lib/common';

export default hljs;

// Chunk entry of the math typesetter, with its style sheet and fonts.
import katex from 'katex';
import 'katex/dist/katex.min.css';

export default katex;

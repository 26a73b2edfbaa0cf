import type { HtmlTagDescriptor, Plugin } from 'vite';

export const FIRST_SCREEN_FONTS: RegExp[];
export function fontPreloads(names: string[]): HtmlTagDescriptor[];
export function fontPreloadPlugin(): Plugin;

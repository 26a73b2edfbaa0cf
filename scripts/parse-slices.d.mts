import type { Plugin } from 'vite';

export function parseWithinDeadline(code: string): string;
export function parseSlicesPlugin(): Plugin;

import type { Plugin } from 'vite';

export function nativeFields(code: string): string;
export function nativeFieldsPlugin(): Plugin;

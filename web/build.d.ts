// Names this build of the page (set by the build; see vite.config.ts).
declare const __TAVLO_BUILD__: string;

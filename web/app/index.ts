// The application's frame and controller.
export { App } from './App';

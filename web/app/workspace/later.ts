// Features whose own code has not landed yet (export, import) answer through
// this one function, so they are easy to find and to remove: their buttons and
// menu entries stay in place and say so.
import type { Controller } from '../controller';

export function notAvailableYet(controller: Controller, feature: string): void {
  controller.getState().showToast(`${feature} is not available yet`);
}

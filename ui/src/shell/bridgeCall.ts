// The bridge's command call and event subscription as the application's
// stores and flows are handed them in the running app; tests hand fakes or the
// real backend instead. Components never reach the bridge's invoke or listen.
import { invoke, listen } from "../bridge";
import type { CommandCall, EventName, PayloadOf } from "../lib/commands";
import type { EventHandler, UnlistenFn } from "../bridge/core";
import type { WindowCloseBridge } from "./windowClose";

export const bridgeCall: CommandCall = invoke;

export const bridgeListen = <E extends EventName>(event: E, handler: EventHandler<PayloadOf<E>>): Promise<UnlistenFn> =>
  listen(event, handler);

/** The window's close requests and the page's answers to them. */
export const windowCloseBridge: WindowCloseBridge = {
  listen: (handler) => listen("morvela://close-requested", (e) => handler(e.payload.request)),
  acknowledge: (request) => invoke("plugin:window|acknowledge_close", { request }),
  answer: (request, close) => invoke("plugin:window|answer_close", { request, close }),
};

// The bridge's command call and event subscription as the application's
// stores and flows are handed them in the running app; tests hand fakes or the
// real backend instead. Components never reach the bridge's invoke or listen.
import { invoke, listen, type EventHandler, type UnlistenFn } from "../bridge";
import type { CommandCall } from "../lib/commands";

export const bridgeCall: CommandCall = <T,>(cmd: string, args?: Record<string, unknown>) => invoke<T>(cmd, args ?? {});

export const bridgeListen = <T,>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> => listen<T>(event, handler);

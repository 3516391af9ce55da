import { invoke } from "../bridge";
import type { CommandCall } from "../lib/commands";

/** The command call the application's stores are given in the running app: the bridge's invoke. */
export const bridgeCall: CommandCall = <T,>(cmd: string, args?: Record<string, unknown>) => invoke<T>(cmd, args ?? {});

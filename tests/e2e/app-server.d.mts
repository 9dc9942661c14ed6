import type { IncomingMessage, ServerResponse } from 'node:http';

export declare const MIME: Record<string, string>;
export declare const csp: string;
export declare function refuse(response: ServerResponse, status: number, text: string): void;
export declare function appRequestHandler(options?: {
  root?: string;
  rewriteHtml?: (html: string) => string;
}): (request: IncomingMessage, response: ServerResponse) => Promise<void>;

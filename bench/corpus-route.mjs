// Serves the shared sample books beside a benchmark page, read-only, on
// loopback: a preview-server plugin answering /corpus/<path> from `corpus`.
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export function corpusRoute(corpus) {
  return {
    name: 'bench-corpus',
    configurePreviewServer(server) {
      server.middlewares.use('/corpus/', (req, res) => {
        const path = decodeURIComponent((req.url ?? '').split('?')[0]).replace(/^\/+/, '');
        const file = resolve(corpus, path);
        if (!file.startsWith(`${corpus}/`) || !existsSync(file)) {
          res.statusCode = 404;
          res.end();
          return;
        }
        res.setHeader('content-type', 'application/octet-stream');
        res.end(readFileSync(file));
      });
    },
  };
}

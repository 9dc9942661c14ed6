// A cover worker for books with a cover picture: finds it and shrinks it.
import { serveCovers } from './cover-jobs';

serveCovers();

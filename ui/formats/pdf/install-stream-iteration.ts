// Imported first by the PDF module and by its worker, so the engine has
// async iteration of streams before the library's code runs.
import { installStreamIteration } from './stream-iteration';

installStreamIteration();

// Book covers: finding a book's own picture and making its thumbnail.
export {
  createCoverMaker,
  type CoverFile,
  type CoverMaker,
  type CoverMakerOptions,
  type CoverRequest,
} from './cover-maker';
export type { CoverBox } from './thumbnail';

// Menu filters match the way titles are compared everywhere else.
export { normalizeText as normalizeLabel } from '../../records/ids';

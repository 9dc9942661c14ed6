declare module 'convert-before' {
  export { convertBook } from '../../ui/reader/convert';
}

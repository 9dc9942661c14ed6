declare module 'convert-before' {
  export { convertBook } from '../../ui/formats';
}

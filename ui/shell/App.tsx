export function App() {
  return (
    <main class="kavra-app-frame">
      <h1 class="kavra-product-name">Quib Read</h1>
    </main>
  );
}

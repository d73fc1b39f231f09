// Stand-in for the app root until boot and sign-in arrive.
export function App() {
  return (
    <main data-testid="app-ready">
      <h1>Zuvo Vizedov Arozov</h1>
    </main>
  );
}

import { BrandMark } from "../../theme/Brand";
import { PrimaryButton } from "../../theme/controls/controls";

export function WelcomeStep({
  displayName,
  factoryName,
  onNext,
}: {
  displayName: string;
  factoryName: string;
  onNext: () => void;
}) {
  const hello = displayName ? `Hello, ${displayName}!` : "Hello!";
  return (
    <section className="zuvo-ob-step zuvo-ob-welcome">
      <span className="zuvo-ob-brand-tile" data-elev="raise" aria-hidden="true">
        <BrandMark size={40} />
      </span>
      <h1>Welcome to Zuvo Vizedov Arozov</h1>
      <p className="zuvo-ob-hello">
        {hello}
        {factoryName ? ` · Factory: ${factoryName}` : ""}
      </p>
      <p>
        This setup connects your gateways, finds your machines and sets up your shifts. It takes
        about five minutes, and everything can be changed later in Settings.
      </p>
      <PrimaryButton label="Get Started" onClick={onNext} />
    </section>
  );
}

import logoUrl from "../assets/logo.svg";

export function LandingView() {
  return (
    <h1>
      <img src={logoUrl} alt="logosidebar-logo-light.svg" height={48} />
      Cleavio
    </h1>
  );
}

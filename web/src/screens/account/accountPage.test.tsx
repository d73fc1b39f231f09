import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { WorkspaceViewModel } from "../../workspace/viewModel/types";
import { AccountPage } from "./AccountPage";
import { buildAccountModel, type AccountInput } from "./accountRegion";

const input = (patch: Partial<AccountInput> = {}): AccountInput => ({
  email: "ravi@mill.example",
  name: "Ravi Kumar",
  role: "owner",
  factoryName: "Northfield Mills",
  factoryId: "f1",
  gateways: [],
  signOut: vi.fn(),
  claimGateway: vi.fn(),
  changePassword: vi.fn(),
  ...patch,
});
const tile = (model: ReturnType<typeof buildAccountModel>, label: string) =>
  model.security.find((t) => t.label === label);

afterEach(cleanup);

describe("buildAccountModel", () => {
  it.each([
    [[], "No gateway linked to this account yet"],
    [["GW-1"], "1 gateway linked: GW-1"],
    [["GW-1", "GW-2"], "2 gateways linked: GW-1, GW-2"],
  ])("says which gateways are linked (%j)", (gateways, linked) => {
    expect(buildAccountModel(input({ gateways })).linked).toBe(linked);
  });

  it.each([
    [{}, "ravi@mill.example", "Owner", "Northfield Mills"],
    [{ factoryName: "" }, "ravi@mill.example", "Owner", "f1"],
    [{ email: "", role: "", factoryName: "", factoryId: "" }, "—", "—", "—"],
    [{ role: "admin" }, "ravi@mill.example", "Admin", "Northfield Mills"],
  ])("fills the tiles from %j", (patch, email, role, factory) => {
    const model = buildAccountModel(input(patch));
    expect(tile(model, "SIGN-IN EMAIL")?.value).toBe(email);
    expect(tile(model, "ROLE")?.value).toBe(role);
    expect(tile(model, "FACTORY")?.value).toBe(factory);
    expect(model.gwPrefix).toBe("ZUVO-GTWY-");
  });

  it("makes only the password tile clickable, opening account security", () => {
    const changePassword = vi.fn();
    const model = buildAccountModel(input({ changePassword }));
    const clickable = model.security.filter((t) => t.go !== null);
    expect(clickable.map((t) => [t.label, t.value, t.cursor])).toEqual([
      ["PASSWORD & RECOVERY", "Manage", "pointer"],
    ]);
    expect(model.security.filter((t) => t.go === null).every((t) => t.cursor === "default")).toBe(
      true,
    );
    clickable[0].go?.();
    expect(changePassword).toHaveBeenCalled();
  });
});

describe("AccountPage", () => {
  it("signs out, claims a gateway and opens account security from its controls", () => {
    const actions = input();
    const vm = { ac: buildAccountModel(actions) } as unknown as WorkspaceViewModel;
    render(<AccountPage vm={vm} />);
    expect(screen.getByText("RK")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Sign out/ }));
    expect(actions.signOut).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Claim" }));
    fireEvent.click(screen.getByRole("button", { name: "ZUVO-GTWY-______" }));
    expect(actions.claimGateway).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole("button", { name: /Manage/ }));
    fireEvent.click(screen.getByRole("button", { name: /Account security/ }));
    expect(actions.changePassword).toHaveBeenCalledTimes(2);
  });
});

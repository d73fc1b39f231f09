#pragma once
// The families of HTTP functions: each adds its functions under the names they
// are called by. functions/module.cpp lists every family.
#include "functions/registry.hpp"

namespace lc::functions {

void add_account_email(Functions &functions);
void add_account_security(Functions &functions);
void add_account_signin(Functions &functions);
void add_first_sign_in(Functions &functions);
void add_factory_admin(Functions &functions);
void add_fleet_history(Functions &functions);
void add_machine_registry(Functions &functions);
void add_maintenance(Functions &functions);
void add_operators(Functions &functions);
void add_orders_crud(Functions &functions);
void add_onboarding(Functions &functions);
void add_owner_profile(Functions &functions);
void add_sensor_incidents(Functions &functions);
void add_performance_overview(Functions &functions);
void add_phone_handoff(Functions &functions);
void add_shift_functions(Functions &functions);
void add_staff(Functions &functions);
void add_worker_metrics(Functions &functions);

// Every function of the local cloud.
Functions all_functions();

} // namespace lc::functions

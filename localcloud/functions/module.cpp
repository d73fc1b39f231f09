// Plugs the HTTP functions router into the local cloud.
#include "functions/mailbox.hpp"
#include "functions/registry.hpp"

namespace {
lc::server::ModuleRegistration registration{"functions", 40, [](lc::server::Services& s) {
                                              lc::functions::mount_functions(s);
                                              lc::functions::mount_mailbox(s);
                                              lc::functions::mount_account_pages(s);
                                              return std::unique_ptr<lc::server::ModuleInstance>{};
                                            }};
}  // namespace

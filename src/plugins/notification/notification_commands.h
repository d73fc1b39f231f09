// The page's desktop notifications ("plugin:notification|…"). Permission reads
// as granted exactly when the desktop has a notification service to show them.
#pragma once

#include "webshell/commands.h"
#include "webshell/services.h"

namespace zuvo::notification {

webshell::CommandSet make_notification_commands(webshell::NotificationService& service);

}  // namespace zuvo::notification

#pragma once
// Password items of the Secret Service through libsecret: a schema with the attributes
// `service` and `account` that does not match on the schema name, so items written by
// other tools under the same attributes are found too.

#include <libsecret/secret.h>

#include "app/keys/key_store.hpp"

namespace app::keys {

const SecretSchema* password_schema();

class LibsecretStore final : public SecretStore {
public:
    base::Result<std::optional<std::string>> read(const KeyItem& item) override;
    base::Result<void> write(const KeyItem& item, std::string_view secret) override;
};

}  // namespace app::keys

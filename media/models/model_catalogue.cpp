/*
 * Supplies the list of speech models, either from two entries compiled in or from a JSON file
 * named by an environment variable. A file goes through a size-capped read, the JSON parser and a
 * check of each entry, and the first failure rejects the whole file. The process-wide list is
 * built on first use and then shared by reference, so pointers that a lookup returns into it stay
 * valid while the process runs.
 */
#include "media/models/model_catalogue.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/files/guarded_read.hpp"
#include "base/json.hpp"
#include "base/json_fields.hpp"

// The model host and the publishing account are build settings
// (-DORVANE_MODEL_HOST=..., -DORVANE_MODEL_ACCOUNT=...).
#ifndef ORVANE_MODEL_HOST
#define ORVANE_MODEL_HOST "https://huggingface.co"
#endif
#ifndef ORVANE_MODEL_ACCOUNT
#define ORVANE_MODEL_ACCOUNT "ggerganov"
#endif

namespace media {

std::string default_download_base() {
    return std::string(ORVANE_MODEL_HOST) + "/" + ORVANE_MODEL_ACCOUNT + "/whisper.cpp/resolve/main/";
}

// The base is joined to the file name as plain text with no separator added, so a base without its
// final slash would give a wrong address.
ModelCatalogue whisper_models(std::string_view download_base) {
    std::string base(download_base);
    return {
        {"large-v3-turbo", "ggml-large-v3-turbo.bin", 1'624'555'275,
         "1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69", base + "ggml-large-v3-turbo.bin"},
        {"large-v3", "ggml-large-v3.bin", 3'095'033'483,
         "64d182b440b98d5203c4f9bd541544d84c605196c4f7b845dfa11fb23594d1e2", base + "ggml-large-v3.bin"},
    };
}

namespace {

// 1 << 20 is 1,048,576 bytes, the limit handed to the file reader so that a wrongly named huge
// file is not loaded whole.
constexpr std::size_t kMaxCatalogueBytes = 1 << 20;

// "../m.bin" fails on its slash, but "." and ".." contain none and need their own tests. A NUL is
// refused because system calls would end the path there.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Verification compares this text with the lower-case output of `sha256_file`, so an upper-case
// digest could never match.
bool lower_hex_digest(const std::string& digest) {
    if (digest.size() != 64) return false;
    for (char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool web_address(const std::string& address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

base::Result<WhisperModel> read_entry(const base::Json& value) {
    base::Fields fields = OV_TRY(base::Fields::record(value, "WhisperModel"));
    WhisperModel model;
    model.id = OV_TRY(fields.text("id"));
    model.file_name = OV_TRY(fields.text("fileName"));
    model.size = OV_TRY(fields.unsigned_integer("size"));
    model.sha256 = OV_TRY(fields.text("sha256"));
    model.download_address = OV_TRY(fields.text("url"));
    // The id is checked first because the messages below use it to name the faulty entry.
    if (model.id.empty()) return base::error("empty model id");
    if (!plain_file_name(model.file_name)) return base::error("`fileName` of " + model.id + " is not a plain file name");
    if (!lower_hex_digest(model.sha256)) return base::error("`sha256` of " + model.id + " is not 64 lower-case hexadecimal digits");
    if (!web_address(model.download_address)) return base::error("`url` of " + model.id + " is not an http or https address");
    return model;
}

ModelCatalogue catalogue_of_process() {
    const char* named = std::getenv(kCatalogueFileVariable);
    // A variable that is set but empty counts as unset.
    if (named == nullptr || named[0] == '\0') return whisper_models(default_download_base());
    auto read = read_model_catalogue(named);
    if (!read) {
        std::fprintf(stderr, "The model catalogue %s could not be used: %s\n", named, read.error().c_str());
        return {};
    }
    return std::move(*read);
}

}  // namespace

base::Result<ModelCatalogue> read_model_catalogue(const std::filesystem::path& path) {
    std::string text = OV_TRY(base::read_regular_file(path, kMaxCatalogueBytes, base::Links::Follow));
    base::Json document = OV_TRY(base::parse_json(text));
    if (!document.is_array()) return base::error(base::invalid_type(document, "a sequence"));
    ModelCatalogue catalogue;
    for (const base::Json& value : document) {
        WhisperModel model = OV_TRY(read_entry(value));
        // Lookup returns the first match, so a second entry with the same id could never be
        // reached.
        if (find_model(catalogue, model.id) != nullptr) return base::error("model id " + model.id + " is listed twice");
        catalogue.push_back(std::move(model));
    }
    return catalogue;
}

const ModelCatalogue& whisper_models() {
    // Initialisation of a function-local static runs once even when threads race here; later
    // changes to the environment variable have no effect.
    static const ModelCatalogue catalogue = catalogue_of_process();
    return catalogue;
}

// The pointer refers into the caller's vector, so it must not outlive that vector or be kept
// across a change to it.
const WhisperModel* find_model(const ModelCatalogue& catalogue, std::string_view id) {
    for (const WhisperModel& model : catalogue) {
        if (model.id == id) return &model;
    }
    return nullptr;
}

}  // namespace media

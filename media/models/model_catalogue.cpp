#include "media/models/model_catalogue.hpp"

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

ModelCatalogue whisper_models(std::string_view download_base) {
    std::string base(download_base);
    return {
        {"large-v3-turbo", "ggml-large-v3-turbo.bin", 1'624'555'275,
         "1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69", base + "ggml-large-v3-turbo.bin"},
        {"large-v3", "ggml-large-v3.bin", 3'095'033'483,
         "64d182b440b98d5203c4f9bd541544d84c605196c4f7b845dfa11fb23594d1e2", base + "ggml-large-v3.bin"},
    };
}

const ModelCatalogue& whisper_models() {
    static const ModelCatalogue catalogue = whisper_models(default_download_base());
    return catalogue;
}

const WhisperModel* find_model(const ModelCatalogue& catalogue, std::string_view id) {
    for (const WhisperModel& model : catalogue) {
        if (model.id == id) return &model;
    }
    return nullptr;
}

}  // namespace media

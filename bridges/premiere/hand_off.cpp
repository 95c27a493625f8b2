/*
 * Validates what the application hands to a Premiere job and stores it as JSON in the bridge
 * folder. Each entry point rejects bad arguments before it resolves the folder, so a refused call
 * does no file work. A story is written once per job and afterwards only compared, while the
 * acknowledgement and the workflow report are written again on each call. Files are reached
 * through the open folder's descriptor, which must outlive those calls.
 */
#include "bridges/premiere/hand_off.hpp"

#include <array>
#include <algorithm>

#include "base/json_exact.hpp"
#include "bridges/premiere/exchange_files.hpp"

namespace premiere {

namespace {

// Inclusive limit on the serialised story: 2,000,000 bytes pass, 2,000,001 are refused.
constexpr std::size_t kMaxStoryBytes = 2'000'000;
constexpr std::array<std::string_view, 6> kStages = {"setup", "transcribing", "vision", "review", "cancelled", "error"};

// Accepts null, so the result of `find_member` can be passed in unchecked; a member that is
// missing or not a string counts as a mismatch.
bool is_text(const base::Json* value, std::string_view expected) {
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// Works on a copy, so the caller's story keeps its `createdAt`. The object test matters for the
// stored side, which may be valid JSON of another type.
base::Json without_created_at(base::Json value) {
    if (value.is_object()) value.erase("createdAt");
    return value;
}

}  // namespace

base::Result<std::string> send(const base::AppHandle& app, const base::Json& story) {
    const base::Json* job = base::find_member(story, "jobId");
    // The id becomes part of a file name below, so its form is settled before anything else uses
    // it.
    if (job == nullptr || !job->is_string() || !is_job_id(job->get_ref<const std::string&>())) {
        return base::error("Invalid story identifier.");
    }
    const std::string job_id = job->get<std::string>();
    const base::Json* protocol = base::find_member(story, "protocol");
    const base::Json* ranges = base::find_member(story, "ranges");
    // The protocol must be a JSON integer: neither "1" nor 1.0 passes. An empty `ranges` array is
    // allowed.
    if (protocol == nullptr || !base::is_integer(*protocol, kProtocol) || !is_text(base::find_member(story, "kind"), "story") ||
        ranges == nullptr || !ranges->is_array()) {
        return base::error("Invalid story transfer.");
    }
    // The stored file holds exactly this text, whose length is what the limit tests.
    const std::string text = base::dump_sorted_compact(story);
    if (text.size() > kMaxStoryBytes) return base::error("Invalid story transfer.");

    const BridgeFolder folder = OV_TRY(resolve_root(app));
    const std::string name = job_id + ".story.json";
    if (!exists_at(folder.fd(), name)) {
        OV_TRY_VOID(atomic_text_at(folder.fd(), name, text));
        return job_id;
    }
    // The job exists: the same story again (apart from when it was made) is a success and
    // keeps the first file; another story under the same id is refused.
    const base::Json stored = OV_TRY(read_at(folder.fd(), name.c_str()));
    // Member order is ignored but number types are not: an end frame stored as 175 differs from
    // 175.0.
    if (!base::exactly_equal(without_created_at(stored), without_created_at(story))) {
        return base::error("This transfer ID already belongs to a different story.");
    }
    return job_id;
}

base::Result<void> accept(const base::AppHandle& app, const std::string& job_id, const std::string& state,
                          const Clock& clock) {
    if (!is_job_id(job_id) || (state != "accepted" && state != "cancelled")) {
        return base::error("Invalid request acknowledgement.");
    }
    const BridgeFolder folder = OV_TRY(resolve_root(app));
    // No earlier answer is consulted, so a "cancelled" sent after an "accepted" for the same job
    // takes its place.
    return atomic_at(folder.fd(), job_id + ".accepted.json",
                  base::Json{{"jobId", job_id}, {"protocol", kProtocol}, {"state", state}, {"updatedAt", clock()}});
}

base::Result<void> workflow(const base::AppHandle& app, const std::string& job_id, const std::string& stage,
                            const Clock& clock) {
    if (!is_job_id(job_id) || std::find(kStages.begin(), kStages.end(), stage) == kStages.end()) {
        return base::error("Invalid workflow status.");
    }
    const BridgeFolder folder = OV_TRY(resolve_root(app));
    // The file name carries no job id: a report for one job displaces that of another, and `jobId`
    // inside tells whose it is.
    return atomic_at(folder.fd(), "workflow.json",
                  base::Json{{"jobId", job_id}, {"protocol", kProtocol}, {"stage", stage}, {"updatedAt", clock()}});
}

}  // namespace premiere

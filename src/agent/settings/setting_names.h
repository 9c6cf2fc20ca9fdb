// The names of the product settings that the component reads and writes.
#pragma once

namespace agent_settings::names {

// The installation flags (product_flags_t).
inline constexpr char16_t kPersonalMode[] = u"is_personalmode";
inline constexpr char16_t kKioskInstalled[] = u"is_kioskinstalled";
inline constexpr char16_t kAllowSso[] = u"allow_SSO";
inline constexpr char16_t kKioskLogon[] = u"is_kiosklogon";
inline constexpr char16_t kProWithWorkgroup[] = u"is_prowithworkgroup";
inline constexpr char16_t kShowComplexFeedback[] = u"show_complex_feedback";
inline constexpr char16_t kSensorStateActive[] = u"is_sensorstateactive";

// Followed by a position key: the saved icon position, text "Q:%d:%d:%d".
inline constexpr char16_t kAvatarPositionPrefix[] = u"@lavatar_position::";
// The training prompt's balloon counter (an integer).
inline constexpr char16_t kTrainingPromptCounter[] = u"@balloon_counter::TrainingPrompt";
inline constexpr char16_t kShowTrainingPrompt[] = u"show_training_prompt";
inline constexpr char16_t kQuickLinkFileName[] = u"quicklink_filename";
inline constexpr char16_t kDontPromptListFileName[] = u"dontpromptlist_filename";
inline constexpr char16_t kCommercialZr[] = u"is_commercialZR";

}  // namespace agent_settings::names

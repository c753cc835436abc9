#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vellomar::settings {

// The three legal documents the gate and Settings show.
enum class LegalDocument { disclaimer, eula, privacy };

inline constexpr std::array<LegalDocument, 3> kAllLegalDocuments = {
    LegalDocument::disclaimer, LegalDocument::eula, LegalDocument::privacy};

[[nodiscard]] QString rawValue(LegalDocument document);
[[nodiscard]] std::optional<LegalDocument> legalDocumentFromRawValue(const QString &text);

// "Disclaimer", "EULA", "Privacy Policy".
[[nodiscard]] QString title(LegalDocument document);
// "DISCLAIMER", "EULA", "PRIVACY": the base name of the Markdown resource.
[[nodiscard]] QString resourceName(LegalDocument document);
// The short built-in text used when no resource can be read.
[[nodiscard]] QString fallbackText(LegalDocument document);

// The document's full text: "<name>.md" at the top of the resources, else in their
// "Legal" subfolder, read whole as UTF-8 and returned unchanged (the Markdown is shown as
// typed). A missing, unreadable or non-UTF-8 file gives the fallback text; nothing is
// reported and nothing is cached. Any thread.
[[nodiscard]] QString text(LegalDocument document);

// Points the resource look-up at another folder (tests); an empty path restores the
// application's own resources.
void setLegalResourceRootForTesting(const QString &root);

} // namespace vellomar::settings

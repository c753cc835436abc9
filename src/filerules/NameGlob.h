#pragma once

#include <QString>

#include <vector>

// Wildcard names: "*" stands for any run of characters and "?" for one, neither ever matching a
// line break. Matching simulates all positions of the pattern at once, so its cost grows with
// name length times pattern length and no imported pattern can make a pass hang.
namespace vellomar::filerules {

class WildcardPattern final {
public:
    enum class TokenKind { literal, anyOne, anyRun };
    struct Token {
        TokenKind kind = TokenKind::literal;
        char32_t character = 0; // literal only
    };

    // "*" and "?" are wildcards; every other character stands for itself.
    [[nodiscard]] static WildcardPattern fromGlob(const QString &glob, Qt::CaseSensitivity sensitivity);
    // Literal text around runs: the texts are taken literally and each gap between two of
    // them is a run ("a", "b" → a*b).
    [[nodiscard]] static WildcardPattern fromLiteralParts(const QStringList &parts, Qt::CaseSensitivity sensitivity);

    // Whether the whole name matches.
    [[nodiscard]] bool matches(const QString &name) const;

private:
    void appendLiteral(const QString &text);
    [[nodiscard]] char32_t fold(char32_t character) const;

    std::vector<Token> m_tokens;
    Qt::CaseSensitivity m_sensitivity = Qt::CaseSensitive;
};

// The rules' name glob: the pattern trimmed of whitespace and newlines, matched against the
// whole name without regard to case. A blank pattern matches nothing.
[[nodiscard]] bool nameMatchesGlob(const QString &pattern, const QString &name);

} // namespace vellomar::filerules

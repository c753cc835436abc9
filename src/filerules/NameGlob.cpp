/*
 * Turns a wildcard pattern into a list of tokens and matches a name against it by tracking every
 * reachable token position at once, without backtracking. Case is folded in the tokens when the
 * pattern is built and in the name while it is read, so both sides must use the same sensitivity.
 */
#include "filerules/NameGlob.h"

#include <QStringList>

namespace vellomar::filerules {

WildcardPattern WildcardPattern::fromGlob(const QString &glob, Qt::CaseSensitivity sensitivity)
{
    WildcardPattern pattern;
    pattern.m_sensitivity = sensitivity;
    // Whole code points, so "?" takes one character even where UTF-16 needs two units for it.
    for (const char32_t character : glob.toUcs4()) {
        if (character == U'*')
            pattern.m_tokens.push_back({TokenKind::anyRun, 0});
        else if (character == U'?')
            pattern.m_tokens.push_back({TokenKind::anyOne, 0});
        else
            pattern.m_tokens.push_back({TokenKind::literal, pattern.fold(character)});
    }
    return pattern;
}

WildcardPattern WildcardPattern::fromLiteralParts(const QStringList &parts, Qt::CaseSensitivity sensitivity)
{
    WildcardPattern pattern;
    pattern.m_sensitivity = sensitivity;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // A run goes between parts only, so an empty first or last part opens that end: "", "b"
        // gives *b.
        if (i > 0)
            pattern.m_tokens.push_back({TokenKind::anyRun, 0});
        pattern.appendLiteral(parts.at(i));
    }
    return pattern;
}

void WildcardPattern::appendLiteral(const QString &text)
{
    for (const char32_t character : text.toUcs4())
        m_tokens.push_back({TokenKind::literal, fold(character)});
}

char32_t WildcardPattern::fold(char32_t character) const
{
    return m_sensitivity == Qt::CaseInsensitive ? QChar::toCaseFolded(character) : character;
}

bool WildcardPattern::matches(const QString &name) const
{
    const size_t count = m_tokens.size();
    // live[i]: the first i tokens can match the characters read so far.
    std::vector<char> live(count + 1, 0);
    std::vector<char> next(count + 1, 0);
    // Going upwards lets one sweep pass through several runs in a row.
    const auto closeOverRuns = [&](std::vector<char> &states) {
        // A run may also match nothing, so reaching it reaches the token after it.
        for (size_t i = 0; i < count; ++i)
            if (states[i] && m_tokens[i].kind == TokenKind::anyRun)
                states[i + 1] = 1;
    };
    live[0] = 1;
    closeOverRuns(live);
    // Example: a*b against "axb". Position 0 is live at first; "a" leads to 1 and 2, "x" keeps 1
    // and 2 through the run, and "b" adds 3, the end, so the name matches.
    for (const char32_t raw : name.toUcs4()) {
        const char32_t character = fold(raw);
        // Only the wildcards refuse a line break; a literal one in the pattern still matches.
        const bool lineBreak = raw == U'\n';
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (size_t i = 0; i < count; ++i) {
            if (!live[i])
                continue;
            const Token &token = m_tokens[i];
            switch (token.kind) {
            case TokenKind::literal:
                if (token.character == character)
                    next[i + 1] = any = 1;
                break;
            case TokenKind::anyOne:
                if (!lineBreak)
                    next[i + 1] = any = 1;
                break;
            case TokenKind::anyRun:
                if (!lineBreak)
                    next[i] = any = 1;
                break;
            }
        }
        // With no position left, no later character can bring one back.
        if (!any)
            return false;
        closeOverRuns(next);
        live.swap(next);
    }
    return live[count] != 0;
}

bool nameMatchesGlob(const QString &pattern, const QString &name)
{
    const QString trimmed = pattern.trimmed();
    if (trimmed.isEmpty())
        return false;
    return WildcardPattern::fromGlob(trimmed, Qt::CaseInsensitive).matches(name);
}

} // namespace vellomar::filerules

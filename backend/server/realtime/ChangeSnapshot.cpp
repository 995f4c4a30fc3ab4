#include "ChangeSnapshot.h"

#include "ChangeBinding.h"
#include "RealtimeConnection.h"
#include "RealtimeToken.h"

#include <QJsonDocument>
#include <QSet>

void ChangeSnapshot::add(RealtimeConnection *owner, const ChangeBinding &binding, const RealtimeToken &token)
{
    auto group = groupOf.constFind(token.claimsKey);
    if (group == groupOf.cend()) {
        group = groupOf.insert(token.claimsKey, int(groups.size()));
        groups.append({token.claimsKey, token.claims, {}});
    }
    groups[*group].subscriptions.append({binding.id, binding.filter});
    claimsKeyOf.insert(binding.id, token.claimsKey);
    ownerOf.insert(binding.id, owner);
}

QList<ChangeJudgeCall> ChangeJudgeCall::split(const QList<const ChangeSnapshot *> &snapshots, int maxCalls,
                                              int minSubscriptionsPerCall)
{
    // Every token once, with each of its subscriptions once.
    struct Token {
        QJsonObject claims;
        QList<qint64> order;
        QHash<qint64, ChangeFilter> filterOf;
    };
    QList<Token> tokens;
    QHash<QByteArray, int> tokenOf;
    int total = 0;
    QSet<const ChangeSnapshot *> seen;
    for (const ChangeSnapshot *snapshot : snapshots) {
        // The changes of one type share their snapshot.
        if (seen.contains(snapshot))
            continue;
        seen.insert(snapshot);
        for (const ChangeSnapshot::Group &group : snapshot->groups) {
            auto index = tokenOf.constFind(group.claimsKey);
            if (index == tokenOf.cend()) {
                index = tokenOf.insert(group.claimsKey, int(tokens.size()));
                tokens.append({group.claims, {}, {}});
            }
            Token &token = tokens[*index];
            for (const ChangeSnapshot::Subscription &subscription : group.subscriptions)
                if (!token.filterOf.contains(subscription.id)) {
                    token.filterOf.insert(subscription.id, subscription.filter);
                    token.order.append(subscription.id);
                    ++total;
                }
        }
    }

    const int perCall = qMax(minSubscriptionsPerCall, (total + qMax(maxCalls, 1) - 1) / qMax(maxCalls, 1));
    QList<ChangeJudgeCall> calls;
    QJsonArray claims, subscriptions;
    const auto close = [&] {
        if (subscriptions.isEmpty())
            return;
        calls.append({QJsonDocument(claims).toJson(QJsonDocument::Compact),
                      QJsonDocument(subscriptions).toJson(QJsonDocument::Compact)});
        claims = {};
        subscriptions = {};
    };
    for (const Token &token : std::as_const(tokens)) {
        if (!subscriptions.isEmpty() && subscriptions.size() + token.order.size() > perCall)
            close();
        bool listed = false;   // this token's claims are in `claims`
        for (const qint64 id : token.order) {
            if (subscriptions.size() >= perCall) {
                close();
                listed = false;
            }
            if (!listed) {
                claims.append(token.claims);
                listed = true;
            }
            subscriptions.append(QJsonObject{{"id", id},
                                             {"claims", claims.size() - 1},
                                             {"filters", token.filterOf.value(id).toJson()}});
        }
    }
    close();
    return calls;
}

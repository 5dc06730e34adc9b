// Linked lists threaded through the first two fields of any record.
#include "orvix.h"

/* Only appending is offered: every caller builds its chain in order. Other
 * values of where append too rather than lose the item. */
extern "C" void qllm_Add(void *head, int /*where*/, void *item)
{
    if (!head || !item || head == item) return;
    QLink *last = static_cast<QLink *>(head);
    while (last->next) last = last->next;
    QLink *link = static_cast<QLink *>(item);
    link->next = nullptr;
    link->previous = last;
    last->next = link;
}

extern "C" int qllm_Count(const void *head)
{
    int count = 0;
    for (const QLink *link = static_cast<const QLink *>(head); link; link = link->next) count++;
    return count;
}

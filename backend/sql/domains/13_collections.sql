-- Collection assignments and pending receipts.

-- The collection functions: assigning unpaid invoices to members, the lists each side sees, the
-- pending receipts of members and their hand-over. Every function runs with its owner's rights,
-- checks the caller against the business named by "p_business_id", and finds every row inside
-- that business:
--   the owner and "full_control" members manage collections (assign, withdraw, see every
--   member's pending money, mark it received);
--   a member who receives payments sees and collects the invoices assigned to them.
-- pay_invoice (0113) asks invoice_assigned_for_collection whether an invoice is the caller's to
-- collect, and hands every payment to invoice_payment_collected; both are filled in here.

-- The collection functions: assigning unpaid invoices to members, the lists each side sees, the
-- pending receipts of members and their hand-over. Every function runs with its owner's rights,
-- checks the caller against the business named by "p_business_id", and finds every row inside
-- that business:
--   the owner and "full_control" members manage collections (assign, withdraw, see every
--   member's pending money, mark it received);
--   a member who receives payments sees and collects the invoices assigned to them.
-- pay_invoice (0113) asks invoice_assigned_for_collection whether an invoice is the caller's to
-- collect, and hands every payment to invoice_payment_collected; both are filled in here.

-- The caller, refused unless the owner or a "full_control" member of the business.
CREATE OR REPLACE FUNCTION public.collection_require_manager(p_business_id uuid) RETURNS uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.invoice_require_access(p_business_id, 'full_control',
                                       'Only the owner or a member with full control can manage collections')
$$;

-- The receive-payment lists and the collectable invoice: the same rule as every other read
-- (before, a "full_control" member saw the figures whatever their flag).
CREATE OR REPLACE FUNCTION public.collection_hides_costs(p_business_id uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.figures_hidden(p_business_id)
$$;

-- An invoice row as the lists answer it, without cost and profit for those who may not see them.
CREATE OR REPLACE FUNCTION public.collection_invoice_json(p_invoice public.invoices, p_hide_costs boolean) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_hide_costs THEN to_jsonb(p_invoice) - 'total_cost' - 'total_profit'
              ELSE to_jsonb(p_invoice) END
$$;

-- Whether an invoice matches the search text: number, customer name or phone containing it.
CREATE OR REPLACE FUNCTION public.collection_invoice_matches(p_invoice public.invoices, p_query text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(btrim(p_query), '') = ''
      OR p_invoice.invoice_number ILIKE public.search_contains_pattern(btrim(p_query))
      OR p_invoice.customer_name ILIKE public.search_contains_pattern(btrim(p_query))
      OR p_invoice.customer_phone ILIKE public.search_contains_pattern(btrim(p_query))
$$;

-- A row limit kept to what one screen asks for.
CREATE OR REPLACE FUNCTION public.collection_limit(p_limit integer) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT least(greatest(coalesce(p_limit, 50), 0), 500)
$$;

-- Assigned invoices still waiting for money, newest assignment first: the invoice's columns and
-- "assigned_note", "assigned_at", "assigned_member_id", "assigned_member_name".
CREATE OR REPLACE FUNCTION public.collection_assigned_rows(p_business_id uuid, p_member uuid, p_query text, p_limit integer)
RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(r.row ORDER BY r.assigned_at DESC, r.id DESC), '[]'::jsonb)
    FROM (SELECT a.assigned_at, i.id,
                 -- Asked once for the list, not again for each invoice.
                 public.collection_invoice_json(i, (SELECT public.collection_hides_costs(p_business_id)))
                 || jsonb_build_object('assigned_note', a.note, 'assigned_at', a.assigned_at,
                                       'assigned_member_id', a.member_id,
                                       'assigned_member_name', a.member_name) AS row
            FROM public.invoice_collection_assignments a
            JOIN public.invoices i ON i.id = a.invoice_id AND i.business_id = p_business_id
           WHERE a.business_id = p_business_id
             AND (p_member IS NULL OR a.member_id = p_member)
             AND i.payment_status IN ('unpaid', 'partial')
             AND public.collection_invoice_matches(i, p_query)
           ORDER BY a.assigned_at DESC, i.id DESC
           LIMIT public.collection_limit(p_limit)) r
$$;

-- Every assigned unpaid invoice of the business (the owner's "Assigned" tab).
CREATE OR REPLACE FUNCTION public.get_owner_assigned_unpaid_invoices(p_query text DEFAULT NULL, p_limit integer DEFAULT 50,
                                                          p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.collection_require_manager(p_business_id);
  RETURN public.collection_assigned_rows(p_business_id, NULL, p_query, p_limit);
END
$$;

-- The caller's own assigned unpaid invoices (a collecting member's list).
CREATE OR REPLACE FUNCTION public.get_assigned_unpaid_invoices(p_query text DEFAULT NULL, p_limit integer DEFAULT 50,
                                                    p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, 'receive_payment',
                                            'You do not have permission to receive payments');
BEGIN
  RETURN public.collection_assigned_rows(p_business_id, uid, p_query, p_limit);
END
$$;

-- Per member, the money collected and not yet handed over, newest collection first:
-- {"member_id", "member_name", "total_amount", "cash_amount", "bank_amount", "payment_count",
--  "latest_collected_at"}. "p_query" matches the member's name.
CREATE OR REPLACE FUNCTION public.get_pending_collection_summaries(p_query text DEFAULT NULL, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.collection_require_manager(p_business_id);
  RETURN (
    SELECT coalesce(jsonb_agg(jsonb_build_object(
             'member_id', s.member_id, 'member_name', s.member_name, 'total_amount', s.total_amount,
             'cash_amount', s.cash_amount, 'bank_amount', s.bank_amount, 'payment_count', s.payment_count,
             'latest_collected_at', s.latest_collected_at) ORDER BY s.latest_collected_at DESC, s.member_id), '[]'::jsonb)
      FROM (SELECT r.member_id,
                   coalesce((SELECT m.member_name FROM public.business_memberships m
                              WHERE m.business_id = p_business_id AND m.user_id = r.member_id
                              ORDER BY m.id DESC LIMIT 1),
                            (array_agg(r.member_name ORDER BY r.id DESC))[1]) AS member_name,
                   sum(r.amount) AS total_amount,
                   coalesce(sum(r.amount) FILTER (WHERE r.payment_mode = 'cash'), 0) AS cash_amount,
                   coalesce(sum(r.amount) FILTER (WHERE r.payment_mode = 'bank'), 0) AS bank_amount,
                   count(*) AS payment_count,
                   max(r.collected_at) AS latest_collected_at
              FROM public.collection_payment_receipts r
             WHERE r.business_id = p_business_id AND r.status = 'pending'
             GROUP BY r.member_id) s
     WHERE coalesce(btrim(p_query), '') = '' OR s.member_name ILIKE public.search_contains_pattern(btrim(p_query)));
END
$$;

-- One member's pending money, invoice by invoice, newest collection first. Each row also names
-- its receipts ("receipt_ids"), which mark_collection_received is given back.
CREATE OR REPLACE FUNCTION public.get_pending_collection_breakdown(p_member_user_id uuid, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.collection_require_manager(p_business_id);
  RETURN (
    SELECT coalesce(jsonb_agg(jsonb_build_object(
             'invoice_id', i.id, 'invoice_number', i.invoice_number, 'invoice_date', i.created_at,
             'customer_name', i.customer_name, 'customer_phone', i.customer_phone,
             'invoice_total', i.grand_total,
             'expected_amount', g.collected + i.due_amount, 'collected_amount', g.collected,
             'remaining_amount', i.due_amount, 'cash_amount', g.cash, 'bank_amount', g.bank,
             'receipt_count', g.receipts, 'latest_collected_at', g.latest, 'receipt_ids', g.ids)
             ORDER BY g.latest DESC, i.created_at DESC, i.id DESC), '[]'::jsonb)
      FROM (SELECT r.invoice_id, sum(r.amount) AS collected,
                   coalesce(sum(r.amount) FILTER (WHERE r.payment_mode = 'cash'), 0) AS cash,
                   coalesce(sum(r.amount) FILTER (WHERE r.payment_mode = 'bank'), 0) AS bank,
                   count(*) AS receipts, max(r.collected_at) AS latest,
                   jsonb_agg(r.id ORDER BY r.id) AS ids
              FROM public.collection_payment_receipts r
             WHERE r.business_id = p_business_id AND r.member_id = p_member_user_id AND r.status = 'pending'
             GROUP BY r.invoice_id) g
      JOIN public.invoices i ON i.id = g.invoice_id AND i.business_id = p_business_id);
END
$$;

-- Hands an unpaid invoice to a member for collection (or to another member: one collector at a
-- time). The member must be active in the business and allowed to receive payments.
-- Answers {"invoice_id", "member_id", "member_name", "assigned_at"}.
CREATE OR REPLACE FUNCTION public.assign_invoice_collection(p_member_user_id uuid, p_invoice_id bigint, p_note text DEFAULT '',
                                                 p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.collection_require_manager(p_business_id);
  stored public.invoices;
  member public.business_memberships;
  note text := btrim(coalesce(p_note, ''));
  assignment public.invoice_collection_assignments;
BEGIN
  IF char_length(note) > 1000 THEN
    RAISE EXCEPTION 'Note is too long (at most 1000 characters)' USING ERRCODE = '22023';
  END IF;
  stored := public.business_row_locked(NULL::public.invoices, p_business_id, p_invoice_id, 'Invoice not found');
  IF stored.payment_status NOT IN ('unpaid', 'partial') OR public.paise(stored.due_amount) <= 0 THEN
    RAISE EXCEPTION 'This invoice is already fully paid' USING ERRCODE = '22023';
  END IF;
  SELECT * INTO member FROM public.business_memberships m
   WHERE m.business_id = p_business_id AND m.user_id = p_member_user_id AND m.role = 'member'
     AND m.status = 'active';
  IF member.id IS NULL THEN
    RAISE EXCEPTION 'This team member is not an active member of the business' USING ERRCODE = '22023';
  END IF;
  IF NOT ('full_control' = ANY (member.permissions)
          OR ('receive_payment' = ANY (member.permissions)
              AND ('view_assigned_collections' = ANY (member.permissions)
                   OR 'view_all_unpaid_invoices' = ANY (member.permissions)))) THEN
    RAISE EXCEPTION 'This team member cannot receive payments' USING ERRCODE = '22023';
  END IF;

  INSERT INTO public.invoice_collection_assignments (business_id, invoice_id, member_id, member_name, note,
                                                     assigned_by, assigned_at)
  VALUES (p_business_id, stored.id, member.user_id, btrim(member.member_name), note, uid, now())
  ON CONFLICT (invoice_id) DO UPDATE
     SET member_id = EXCLUDED.member_id, member_name = EXCLUDED.member_name, note = EXCLUDED.note,
         assigned_by = EXCLUDED.assigned_by, assigned_at = EXCLUDED.assigned_at
  RETURNING * INTO assignment;
  RETURN jsonb_build_object('invoice_id', assignment.invoice_id, 'member_id', assignment.member_id,
                            'member_name', assignment.member_name, 'assigned_at', assignment.assigned_at);
END
$$;

-- Withdraws an invoice's assignment; with "p_member_user_id", only when it is with that member
-- (a withdrawal decided on an old view leaves a newer assignment alone).
-- Answers {"invoice_id", "removed"} with the number of assignments withdrawn.
CREATE OR REPLACE FUNCTION public.unassign_invoice_collection(p_invoice_id bigint, p_member_user_id uuid DEFAULT NULL,
                                                   p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  removed integer;
BEGIN
  PERFORM public.collection_require_manager(p_business_id);
  DELETE FROM public.invoice_collection_assignments a
   WHERE a.business_id = p_business_id AND a.invoice_id = p_invoice_id
     AND (p_member_user_id IS NULL OR a.member_id = p_member_user_id);
  GET DIAGNOSTICS removed = ROW_COUNT;
  RETURN jsonb_build_object('invoice_id', p_invoice_id, 'removed', removed);
END
$$;

-- Takes over a member's pending money: exactly the receipts the owner reviewed
-- ("p_receipt_ids"), all of them still pending. A receipt collected after the review, or one
-- no longer pending, refuses the whole hand-over, so nothing is marked that was not seen.
-- Answers {"member_id", "total_amount", "cash_amount", "bank_amount", "payment_count"}. The
-- attempt the client names ("p_request_id"), sent again, gets the first send's answer.
CREATE OR REPLACE FUNCTION public.mark_collection_received(p_member_user_id uuid, p_receipt_ids bigint[],
                                                p_business_id uuid DEFAULT NULL, p_request_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.collection_require_manager(p_business_id);
  reviewed bigint[] := ARRAY(SELECT DISTINCT x FROM unnest(coalesce(p_receipt_ids, '{}')) AS x WHERE x IS NOT NULL
                             ORDER BY x);
  pending bigint[];
  answer jsonb := public.attempt_answer(p_business_id, p_request_id, 'mark_collection_received');
BEGIN
  IF answer IS NOT NULL THEN
    RETURN answer;
  END IF;
  IF cardinality(reviewed) = 0 THEN
    RAISE EXCEPTION 'No collection entries were reviewed' USING ERRCODE = '22023';
  END IF;
  -- The member's pending receipts, locked so that none is added to or taken from them meanwhile
  -- by a hand-over running beside this one.
  pending := ARRAY(SELECT r.id FROM public.collection_payment_receipts r
                    WHERE r.business_id = p_business_id AND r.member_id = p_member_user_id AND r.status = 'pending'
                    ORDER BY r.id FOR UPDATE);
  IF cardinality(pending) = 0 THEN
    RAISE EXCEPTION 'There is no pending collection from this member' USING ERRCODE = 'P0001';
  END IF;
  IF pending <> reviewed THEN
    RAISE EXCEPTION 'The collection changed since it was reviewed. Review it again before marking it received.'
      USING ERRCODE = 'PT409';
  END IF;

  WITH marked AS (
    UPDATE public.collection_payment_receipts r
       SET status = 'received', received_at = now(), received_by = uid
     WHERE r.id = ANY (pending)
    RETURNING r.amount, r.payment_mode)
  SELECT jsonb_build_object('member_id', p_member_user_id, 'total_amount', sum(amount),
                            'cash_amount', coalesce(sum(amount) FILTER (WHERE payment_mode = 'cash'), 0),
                            'bank_amount', coalesce(sum(amount) FILTER (WHERE payment_mode = 'bank'), 0),
                            'payment_count', count(*))
    INTO answer FROM marked;
  RETURN public.attempt_answered(p_business_id, p_request_id, 'mark_collection_received', answer);
END
$$;

-- One invoice with its lines and payments for a member who collects it:
-- {"invoice", "lines", "payments"}, or null when the business holds no such invoice.
CREATE OR REPLACE FUNCTION public.get_collectable_invoice_bundle(p_invoice_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.invoices;
  hide boolean;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, NULL, NULL);
  SELECT * INTO stored FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id;
  IF stored.id IS NULL THEN
    RETURN NULL;
  END IF;
  IF NOT (public.invoice_may_collect(p_business_id, stored.id)
          OR p_business_id IN (SELECT public.invoice_reader_business_ids())) THEN
    RAISE EXCEPTION 'You do not have permission to view this invoice' USING ERRCODE = '42501';
  END IF;
  hide := public.collection_hides_costs(p_business_id);
  RETURN jsonb_build_object(
    'invoice', public.collection_invoice_json(stored, hide),
    'lines', (SELECT coalesce(jsonb_agg(CASE WHEN hide THEN to_jsonb(l) - 'cost_total' - 'profit_amount'
                                             ELSE to_jsonb(l) END ORDER BY l.id), '[]'::jsonb)
                FROM public.invoice_lines l WHERE l.invoice_id = stored.id),
    'payments', (SELECT coalesce(jsonb_agg(to_jsonb(p) ORDER BY p.id DESC), '[]'::jsonb)
                   FROM public.invoice_payments p WHERE p.invoice_id = stored.id));
END
$$;

-- The figures above the receive-payment lists, over every matching invoice rather than a page:
-- {"total_due", "unpaid_count", "partial_count"}.
--   p_scope "all": every unpaid invoice the caller may read; "assigned": every assigned one
--   (managers); "mine": those assigned to the caller.
--   p_due "today" / "overdue": only invoices due on / before today's India date.
CREATE OR REPLACE FUNCTION public.get_unpaid_invoice_stats(p_scope text DEFAULT 'all', p_query text DEFAULT NULL,
                                                p_due text DEFAULT NULL, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, NULL, NULL);
  today date := ((now() AT TIME ZONE 'UTC') + interval '5 hours 30 minutes')::date;
  answer jsonb;
BEGIN
  IF p_scope = 'all' THEN
    IF p_business_id NOT IN (SELECT public.invoice_reader_business_ids()) THEN
      RAISE EXCEPTION 'You do not have permission to view unpaid invoices' USING ERRCODE = '42501';
    END IF;
  ELSIF p_scope = 'assigned' THEN
    PERFORM public.collection_require_manager(p_business_id);
  ELSIF p_scope = 'mine' THEN
    PERFORM public.invoice_require_access(p_business_id, 'receive_payment',
                                          'You do not have permission to receive payments');
  ELSE
    RAISE EXCEPTION 'Unknown scope: %', left(coalesce(p_scope, 'null'), 40) USING ERRCODE = '22023';
  END IF;
  IF p_due IS NOT NULL AND p_due NOT IN ('today', 'overdue') THEN
    RAISE EXCEPTION 'Unknown due filter: %', left(p_due, 40) USING ERRCODE = '22023';
  END IF;

  SELECT jsonb_build_object('total_due', coalesce(sum(i.due_amount), 0),
                            'unpaid_count', count(*) FILTER (WHERE i.payment_status = 'unpaid'),
                            'partial_count', count(*) FILTER (WHERE i.payment_status <> 'unpaid'))
    INTO answer
    FROM public.invoices i
   WHERE i.business_id = p_business_id AND i.payment_status IN ('unpaid', 'partial')
     AND public.collection_invoice_matches(i, p_query)
     AND (p_due IS NULL OR (p_due = 'today' AND i.due_date = today) OR (p_due = 'overdue' AND i.due_date < today))
     AND (p_scope = 'all'
          OR EXISTS (SELECT 1 FROM public.invoice_collection_assignments a
                      WHERE a.invoice_id = i.id AND a.business_id = p_business_id
                        AND (p_scope = 'assigned' OR a.member_id = uid)));
  RETURN answer;
END
$$;

REVOKE ALL ON FUNCTION public.collection_assigned_rows(uuid, uuid, text, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.collection_hides_costs(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.collection_invoice_json(public.invoices, boolean) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.collection_invoice_matches(public.invoices, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.collection_limit(integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.collection_require_manager(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.assign_invoice_collection(uuid, bigint, text, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_assigned_unpaid_invoices(text, integer, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_collectable_invoice_bundle(bigint, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_owner_assigned_unpaid_invoices(text, integer, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_pending_collection_breakdown(uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_pending_collection_summaries(text, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_unpaid_invoice_stats(text, text, text, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.mark_collection_received(uuid, bigint[], uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.unassign_invoice_collection(bigint, uuid, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.assign_invoice_collection(uuid, bigint, text, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_assigned_unpaid_invoices(text, integer, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_collectable_invoice_bundle(bigint, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_owner_assigned_unpaid_invoices(text, integer, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_pending_collection_breakdown(uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_pending_collection_summaries(text, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_unpaid_invoice_stats(text, text, text, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.mark_collection_received(uuid, bigint[], uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.unassign_invoice_collection(bigint, uuid, uuid) TO authenticated;

CREATE OR REPLACE TRIGGER invoice_collection_assignments_05_business_row
  BEFORE INSERT OR UPDATE ON public.invoice_collection_assignments
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER collection_payment_receipts_05_business_row
  BEFORE INSERT OR UPDATE ON public.collection_payment_receipts
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

DROP POLICY IF EXISTS invoice_collection_assignments_read ON public.invoice_collection_assignments;
CREATE POLICY invoice_collection_assignments_read ON public.invoice_collection_assignments
  FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control'))
         OR (member_id = (SELECT auth.uid()) AND business_id IN (SELECT public.member_business_ids())));

DROP POLICY IF EXISTS collection_payment_receipts_read ON public.collection_payment_receipts;
CREATE POLICY collection_payment_receipts_read ON public.collection_payment_receipts
  FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control'))
         OR (member_id = (SELECT auth.uid()) AND business_id IN (SELECT public.member_business_ids())));

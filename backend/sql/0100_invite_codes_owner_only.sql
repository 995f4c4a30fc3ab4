-- Invite codes are for the owner's eyes. Whoever reads the team (the owner, full-control
-- members) could select "invite_code" with the other columns and hand a code to anyone.
-- Signed-in users now read every column of business_memberships except the code; realtime
-- strips the columns a subscriber may not select, so the code leaves there too. The owner
-- reads the codes of their business through business_invite_codes.

REVOKE SELECT ON public.business_memberships FROM anon, authenticated;
GRANT SELECT (id, business_id, user_id, role, status, permissions, hide_sensitive_data, member_name,
              invite_email, invite_phone, invite_expires_at, invited_by, created_at, joined_at,
              revoked_at, updated_at)
  ON public.business_memberships TO authenticated;

-- The codes of a business's open invitations, for its owner alone: [{"id", "invite_code"}].
-- Anyone else (member or stranger) is refused with the same answer, so an id reveals nothing.
CREATE FUNCTION public.business_invite_codes(p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.businesses WHERE id = p_business_id AND owner_id = uid) THEN
    RAISE EXCEPTION 'Only the business owner can see invite codes' USING ERRCODE = '42501';
  END IF;
  RETURN coalesce((SELECT jsonb_agg(jsonb_build_object('id', m.id, 'invite_code', m.invite_code) ORDER BY m.id)
                     FROM public.business_memberships m
                    WHERE m.business_id = p_business_id AND m.role = 'member' AND m.status = 'invited'
                      AND m.invite_code IS NOT NULL),
                  '[]'::jsonb);
END
$$;

REVOKE ALL ON FUNCTION public.business_invite_codes(uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.business_invite_codes(uuid) TO authenticated;
